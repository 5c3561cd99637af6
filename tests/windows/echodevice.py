#!/usr/bin/env python3
"""echodevice.py LINK: a serial device on a pseudo-terminal, for Windows programs under Wine.
Makes the pty, links LINK to its slave, prints the slave's path and a new line once it is ready,
then sends back everything it is sent, until it is sent "U": then it goes, as an unplugged
device does. It also goes when its standard input closes."""
import os
import pty
import select
import sys
import tty

link = sys.argv[1]
master, slave = pty.openpty()
tty.setraw(slave)  # no echo of the line discipline's own before the program sets the port up
name = os.ttyname(slave)
os.close(slave)
if os.path.lexists(link):
    os.unlink(link)
os.symlink(name, link)
print(name, flush=True)

while True:
    ready, _, _ = select.select([master, sys.stdin], [], [], 0.05)
    if sys.stdin in ready and not os.read(sys.stdin.fileno(), 1):
        break
    if master not in ready:
        continue
    try:
        data = os.read(master, 4096)
    except OSError:  # EIO while no one has the slave open: wait for the program
        select.select([], [], [], 0.01)
        continue
    if b"U" in data:
        break
    os.write(master, data)
os.close(master)
os.unlink(link)
