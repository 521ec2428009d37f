#!/usr/bin/python3
"""A proxy on 127.0.0.1 that holds every byte DELAY milliseconds each way: distance on loopback.

Forwards a listening port to TARGET_PORT on 127.0.0.1. With --ftp it also reads the server's
replies: a passive data port it announces (227 or 229) is replaced by a port of the proxy's own,
forwarded with the same delay, so that data connections cross the same distance. Prints the
port it listens on as its first line, then serves until it receives SIGTERM.
"""
import argparse
import asyncio
import re
import signal
import sys

PASV = re.compile(rb"^227 .*?\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)")
EPSV = re.compile(rb"^229 .*?\(\|\|\|(\d+)\|\)")


async def pump(reader, writer, delay, rewrite=None):
    """Copies reader to writer, each chunk written delay seconds after it was read."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, chunk = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if chunk is None:
                break
            writer.write(chunk)
            await writer.drain()
        try:
            writer.write_eof()
        except (OSError, RuntimeError):
            pass

    sender = asyncio.create_task(deliver())
    pending = b""
    try:
        while True:
            chunk = await reader.read(65536)
            if not chunk:
                break
            if rewrite is not None:
                # Whole reply lines only: a port may straddle two reads.
                pending += chunk
                lines = pending.split(b"\n")
                pending = lines.pop()
                chunk = b"".join([await rewrite(line + b"\n") for line in lines])
                if not chunk:
                    continue
            queue.put_nowait((loop.time() + delay, chunk))
    except (ConnectionError, OSError):
        pass
    queue.put_nowait((loop.time() + delay, pending or None))
    if pending:
        queue.put_nowait((loop.time() + delay, None))
    try:
        await sender
    except (ConnectionError, OSError):
        pass


async def forward(client_reader, client_writer, port, delay, ftp):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", port)
    except OSError:
        client_writer.close()
        return

    async def rewrite(line):
        passive = PASV.match(line)
        extended = EPSV.match(line)
        if not passive and not extended:
            return line
        data_port = int(passive.group(5)) * 256 + int(passive.group(6)) if passive else int(extended.group(1))
        ours = await listen(data_port, delay, False)
        if passive:
            return b"227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n" % (ours // 256, ours % 256)
        return b"229 Entering Extended Passive Mode (|||%d|).\r\n" % ours

    await asyncio.gather(pump(client_reader, server_writer, delay),
                         pump(server_reader, client_writer, delay, rewrite if ftp else None))
    for w in (client_writer, server_writer):
        w.close()


async def listen(port, delay, ftp, listen_port=0):
    """Listens on a free port (or listen_port) forwarding to port; one data connection when not ftp."""
    server = None

    async def accepted(reader, writer):
        if not ftp:
            server.close()  # a passive port takes one connection
        await forward(reader, writer, port, delay, ftp)

    server = await asyncio.start_server(accepted, "127.0.0.1", listen_port)
    return server.sockets[0].getsockname()[1]


async def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("target_port", type=int)
    parser.add_argument("--delay", type=float, default=25, help="milliseconds each way")
    parser.add_argument("--ftp", action="store_true", help="rewrite passive data ports")
    parser.add_argument("--listen", type=int, default=0, help="the port to listen on (0: a free one)")
    args = parser.parse_args()
    port = await listen(args.target_port, args.delay / 1000.0, args.ftp, args.listen)
    if not args.listen:
        print(port, flush=True)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    await stop.wait()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
