# The Debian packages that scripts/test and scripts/demo need, and the check
# that installs the missing ones. Sourced by bash.

TESSEL_BUILD_PACKAGES=(cmake g++ make libgtest-dev libgmock-dev googletest
    g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686)
# Signing (scripts/sign) and its test: a throwaway certificate and time-stamping server.
TESSEL_SIGN_PACKAGES=(osslsigncode openssl)
# The Windows Installer package (examples/msi): wixl builds it; msibuild and msiinfo correct and check its tables.
TESSEL_MSI_PACKAGES=(msitools wixl)
# clang's sanitizer and fuzzer runtime comes on top: see ensure_test_packages.
# python3-jsonschema validates the package check's JSON and SARIF against their schemas.
TESSEL_TEST_PACKAGES=("${TESSEL_BUILD_PACKAGES[@]}" "${TESSEL_SIGN_PACKAGES[@]}" "${TESSEL_MSI_PACKAGES[@]}" wine wine64
    wine32:i386 xvfb xauth clang libbenchmark-dev nsis python3 python3-jsonschema)

# Prints a stage of the work.
stage() {
    printf '\n==> %s\n' "$*"
}

# The runtime of the clang that is installed (libclang-rt-<major>-dev): each Debian release
# names it for its own clang. Nothing when clang is not there.
clang_runtime_package() {
    local major
    major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
    [[ -n $major ]] && echo "libclang-rt-$major-dev"
}

# The test command's packages, clang's runtime among them once clang is installed.
ensure_test_packages() {
    ensure_packages "${TESSEL_TEST_PACKAGES[@]}" || return 1
    local runtime
    runtime=$(clang_runtime_package) || { echo "clang does not say its version"; return 1; }
    ensure_packages "$runtime"
}

# Installs those of the given packages that are missing. As root it does so
# itself; otherwise it prints the line to run as root and returns 1.
ensure_packages() {
    if ! command -v dpkg-query >/dev/null; then
        echo "dpkg-query not found: this needs a Debian machine"
        return 1
    fi
    local package missing=() foreign=()
    for package in "$@"; do
        if [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) != installed ]]; then
            missing+=("$package")
            [[ $package == *:i386 ]] && foreign=(i386)
        fi
    done
    if ((${#missing[@]} == 0)); then
        echo "all ${#} packages are installed"
        return 0
    fi
    local line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
    # wine32 comes from the i386 architecture, which may not be enabled yet.
    if ((${#foreign[@]})) && ! dpkg --print-foreign-architectures | grep -qx i386; then
        line="dpkg --add-architecture i386 && $line"
    fi
    echo "missing packages: ${missing[*]}"
    if ((EUID != 0)); then
        echo "installing them needs root; run this, then run $0 again:"
        if command -v sudo >/dev/null; then
            echo "  sudo sh -c '$line'"
        else
            echo "  su -c '$line'"
        fi
        return 1
    fi
    echo "installing them: $line"
    sh -c "$line" || return 1
    for package in "${missing[@]}"; do
        if [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) != installed ]]; then
            echo "$package is still not installed"
            return 1
        fi
    done
}
