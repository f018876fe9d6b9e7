@echo off
rem The requirement rule of the QEV HD Audio Package, beside its installer:
rem is the HD audio device there? The installer checks with the setup
rem library's own rule and changes nothing. Prints "applicable" and exits 0
rem when the device is there, prints "not applicable" and exits 4 when it
rem is not; any other exit code is the installer's (docs/deployment.md).
rem Options (/LOG=<file>) are passed on to the installer.
"%~dp0QEVHDAudioSetup.exe" /CHECK %*
set result=%ERRORLEVEL%
if %result% == 0 echo applicable
if %result% == 4 echo not applicable
exit /b %result%
