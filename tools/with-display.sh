#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private virtual screen.
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
# -noreset: the server would otherwise reset whenever its last client leaves, and a test program
# connecting or writing in that moment dies of a broken pipe.
# -ardelay: a test's key press and release are two writes, and a test process that a busy machine
# leaves waiting between them would otherwise see the key repeat after 660 ms.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset -ardelay 30000" "$@"
