@echo off
rem Starts Kestrola from its own folder, directly below its shaders and models; never a
rem Kestrola.exe of another folder or of PATH, should bin\ be missing.
if not exist "%~dp0bin\Kestrola.exe" goto missing
cd /d "%~dp0bin"
"%~dp0bin\Kestrola.exe"
if errorlevel 1 pause
exit /b
:missing
echo Kestrola cannot start: "%~dp0bin\Kestrola.exe" is missing. Unpack the whole zip again. 1>&2
pause
exit /b 1
