#!/usr/bin/python3
"""An SFTP subsystem that misbehaves on cue, for tests: it answers the version and the login
directory as a server should, then answers the next request as MODE says:
  unasked   - with answers to ids that were never used
  oversized - with a packet announcing 16 MiB
  silent    - not at all
  wrongtype - with data where a status belongs
"""
import struct
import sys

mode = sys.argv[1]
read, write = sys.stdin.buffer, sys.stdout.buffer


def packet():
    head = read.read(4)
    if len(head) < 4:
        sys.exit(0)
    (length,) = struct.unpack(">I", head)
    return read.read(length)


def send(body):
    write.write(struct.pack(">I", len(body)) + body)
    write.flush()


def string(data):
    return struct.pack(">I", len(data)) + data


packet()  # INIT
send(bytes([2]) + struct.pack(">I", 3))
request = packet()  # REALPATH "."
send(bytes([104]) + request[1:5] + struct.pack(">I", 1) + string(b"/home") + string(b"") + struct.pack(">I", 0))
request = packet()
ident = request[1:5]
if mode == "unasked":
    for i in range(1000, 1100):
        send(bytes([101]) + struct.pack(">II", i, 0) + string(b"") + string(b""))
elif mode == "oversized":
    write.write(struct.pack(">I", 16 << 20) + bytes([103]))
    write.flush()
elif mode == "wrongtype":
    send(bytes([103]) + ident + string(b"surprise"))
# Until the client goes: reading on keeps the pipe from filling, and its end ends this.
while read.read(65536):
    pass
