@echo off
rem Starts Kestrola from its own folder, directly below its shaders and models.
cd /d "%~dp0bin"
Kestrola.exe
if errorlevel 1 pause
