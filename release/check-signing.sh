#!/usr/bin/env bash
# Signs copies of the built files with scripts/sign and a throwaway code-signing
# certificate, time-stamped by a throwaway server on the loopback interface,
# and checks the signatures with osslsigncode:
#
#   check-signing.sh SIGN WORK FILE...
#
# SIGN is scripts/sign. The signed copies stay in WORK/signed (named as the
# files) for the runs under Wine; the certificates, keys and password are
# removed at the end, and the time-stamping server stopped.
set -euo pipefail

if [[ $# -lt 3 ]]; then
    echo "usage: $0 SIGN WORK FILE..." >&2
    exit 2
fi
sign=$(realpath "$1")
work=$2
shift 2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

rm -rf -- "$work"
mkdir -p -- "$work/signed"
work=$(realpath "$work")
keys=$work/keys
mkdir -m 700 -- "$keys"
server=
cleanup() {
    [[ -z $server ]] || kill "$server" 2>/dev/null || true
    rm -rf -- "$keys" "$work/try"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The certificates: code signing, and time stamping for the server.
openssl rand -hex 24 >"$keys/password"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tessel64 throwaway code signing" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$keys/signing.key" -out "$keys/signing.crt" 2>/dev/null
openssl pkcs12 -export -inkey "$keys/signing.key" -in "$keys/signing.crt" \
    -passout "file:$keys/password" -out "$keys/signing.p12"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tessel64 throwaway time stamps" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" \
    -keyout "$keys/tsa.key" -out "$keys/tsa.crt" 2>/dev/null
echo 01 >"$keys/tsa.serial"
cat >"$keys/tsa.cnf" <<EOF
[tsa]
default_tsa = throwaway
[throwaway]
serial = $keys/tsa.serial
signer_cert = $keys/tsa.crt
signer_key = $keys/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
python3 "$here/timestamp-server.py" "$keys/tsa.cnf" "$keys/tsa.port" &
server=$!
for _ in $(seq 100); do
    [[ -s $keys/tsa.port ]] && break
    sleep 0.1
done
[[ -s $keys/tsa.port ]] || { echo "the time-stamping server did not start"; exit 1; }
timestamp_url=http://127.0.0.1:$(cat "$keys/tsa.port")/

verify() {
    osslsigncode verify -CAfile "$keys/signing.crt" -TSA-CAfile "$keys/tsa.crt" -in "$1"
}

# Runs scripts/sign FILE with only the given settings (NAME=VALUE...) in its
# environment: exported by the shell, so that no value is on a command line.
unset TESSEL_SIGN_PKCS12 TESSEL_SIGN_PASSWORD TESSEL_SIGN_PASSWORD_FILE TESSEL_SIGN_TIMESTAMP_URL
sign_with() {
    local file=${*: -1}
    (export "${@:1:$#-1}" && "$sign" "$file")
}

# Changes the byte in the middle of FILE.
change_a_byte() {
    local offset byte
    offset=$(($(stat -c %s "$1") / 2))
    byte=$(od -An -tu1 -j "$offset" -N 1 "$1" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 0xff)))" | dd of="$1" bs=1 seek="$offset" conv=notrunc status=none
}

little_endian() { od -An -v --endian=little -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }

mkdir -- "$work/try"
for file in "$@"; do
    name=$(basename -- "$file")
    signed=$work/signed/$name
    cp -- "$file" "$signed"
    echo "== $name: signed with the password from a file, time-stamped"
    if sign_with TESSEL_SIGN_PKCS12="$keys/signing.p12" TESSEL_SIGN_PASSWORD_FILE="$keys/password" \
        TESSEL_SIGN_TIMESTAMP_URL="$timestamp_url" "$signed"; then
        output=$(verify "$signed" 2>&1) && status=0 || status=$?
        echo "$output"
        if ((status == 0)) && grep -q '^Signature verification: ok' <<<"$output" \
            && grep -q '^Timestamp Server Signature verification: ok' <<<"$output"; then
            pass "$name: signature and time stamp verified"
        else
            fail "$name: the signature did not verify (status $status)"
        fi
    else
        fail "$name: scripts/sign failed"
        continue
    fi

    try=$work/try/$name
    cp -- "$file" "$try"
    if sign_with TESSEL_SIGN_PKCS12="$keys/signing.p12" TESSEL_SIGN_PASSWORD="$(cat "$keys/password")" \
        "$try" >/dev/null && output=$(verify "$try" 2>&1) \
        && grep -q '^Signature verification: ok' <<<"$output" && grep -q '^Timestamp is not available' <<<"$output"; then
        pass "$name: signed with the password from the environment, without a time stamp"
    else
        fail "$name: signing with the password from the environment"
    fi

    # Refusals leave the file as it was.
    refusals=("TESSEL_SIGN_PKCS12=$keys/signing.p12|TESSEL_SIGN_PASSWORD=wrong"
        "TESSEL_SIGN_PKCS12=$keys/signing.p12"
        "TESSEL_SIGN_PASSWORD_FILE=$keys/password"
        "TESSEL_SIGN_PKCS12=$keys/missing.p12|TESSEL_SIGN_PASSWORD_FILE=$keys/password"
        "TESSEL_SIGN_PKCS12=$keys/signing.p12|TESSEL_SIGN_PASSWORD_FILE=$keys/password|TESSEL_SIGN_PASSWORD=x")
    for refusal in "${refusals[@]}"; do
        IFS='|' read -ra settings <<<"$refusal"
        shown=${refusal//$keys/KEYS}
        cp -- "$file" "$try"
        if sign_with "${settings[@]}" "$try" >/dev/null 2>&1; then
            fail "$name: signed with [$shown]"
        elif cmp -s -- "$file" "$try" && [[ -z $(find "$work/try" -name '.signing.*') ]]; then
            pass "$name: refused with [$shown], file unchanged"
        else
            fail "$name: refused with [$shown], but the file changed or a temporary was left"
        fi
    done

    # A byte changed in the signed content breaks the signature.
    cp -- "$signed" "$try"
    change_a_byte "$try"
    if cmp -s -- "$signed" "$try" || verify "$try" >/dev/null 2>&1; then
        fail "$name: verified after a byte of it changed"
    else
        pass "$name: a changed byte fails the verification"
    fi

    # The signature taken from the signed file and attached to the unsigned one
    # gives the signed file back: how a rebuild is compared with what shipped.
    osslsigncode extract-signature -in "$signed" -out "$work/try/$name.p7" >/dev/null
    rm -f -- "$try"
    osslsigncode attach-signature -CAfile "$keys/signing.crt" -TSA-CAfile "$keys/tsa.crt" \
        -sigin "$work/try/$name.p7" -in "$file" -out "$try" >/dev/null 2>&1 || true
    if cmp -- "$try" "$signed"; then
        pass "$name: the unsigned file with the shipped signature attached is the signed file, byte for byte"
    else
        fail "$name: attaching the signature to the unsigned file does not give the signed file"
    fi

    # A Windows Installer package is a compound file, which remove-signature
    # writes anew: what comes back is a package without a signature.
    rm -f -- "$try"
    osslsigncode remove-signature -in "$signed" -out "$try" >/dev/null
    if [[ $(head -c 2 -- "$file") != MZ ]]; then
        if ! verify "$try" >/dev/null 2>&1 && cmp -s <(msiinfo tables "$try" | sort) <(msiinfo tables "$file" | sort); then
            pass "$name: remove-signature gives back the package's tables without a signature"
        else
            fail "$name: remove-signature does not give back the unsigned package"
        fi
        continue
    fi
    # Removing the signature gives the unsigned bytes back, padded with zeros to a
    # multiple of 8 bytes (where the signature began), and the PE checksum of that.
    size=$(stat -c %s "$file")
    padded=$(((size + 7) / 8 * 8))
    checksum=$(($(little_endian "$file" 60) + 88))
    differences=$(cmp -l -- "$file" "$try" 2>/dev/null | awk -v from=$((checksum + 1)) -v to=$((checksum + 4)) \
        '$1 < from || $1 > to' || true)
    if cmp -s -- "$file" "$try"; then
        pass "$name: remove-signature gives back the unsigned bytes exactly"
    elif [[ $(stat -c %s "$try") == "$padded" && -z $differences ]] \
        && [[ -z $(tail -c $((padded - size)) "$try" | tr -d '\0') ]]; then
        pass "$name: remove-signature gives back the unsigned $size bytes, padded to $padded, PE checksum" \
            "$(printf '%08x -> %08x' "$(little_endian "$file" "$checksum")" "$(little_endian "$try" "$checksum")")"
    else
        fail "$name: remove-signature gives other bytes than the unsigned ones"
    fi
done

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all signing checks passed; signed copies in $work/signed"
