@echo off
rem Runs the tosser, then TORVA, from the tosser's own batch file. Put the
rem tosser's command on the next line, and run this from the directory that
rem holds torva.cfg and echo.lst.
rem
rem TORVA ends with exit status 0 when both bulletins are written and 32 when
rem anything went wrong; "if errorlevel 32" is true for 32 and above. Its
rem message ends without a line end, so "echo." starts a line of its own.

rem c:\fido\tosser.exe toss

torva.exe
if errorlevel 32 goto failed
echo TORVA wrote both bulletins.
goto end

:failed
echo.
echo TORVA failed: see the "Run time error number" above and "torva.txt".

:end
