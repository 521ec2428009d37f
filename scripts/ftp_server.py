#!/usr/bin/python3
"""A small FTP server on 127.0.0.1 for the tests and the demo.

Serves ROOT, readable and writable, to USER/PASSWORD. Prints the port it listens on as its
first line of output, then serves until it receives SIGTERM or SIGINT.
"""
import argparse
import logging
import os
import signal
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--no-mlsd", action="store_true", help="offer LIST only")
    parser.add_argument("--active-delay", type=float, default=0,
                        help="seconds to wait before opening an active data connection")
    parser.add_argument("--tls", metavar="PEM",
                        help="offer explicit FTP over TLS with this certificate and key")
    parser.add_argument("--tls12", action="store_true", help="with --tls: TLS 1.2 at the most")
    parser.add_argument("--log-commands", action="store_true", help="every command received, on standard error")
    parser.add_argument("--max-logins", type=int, default=0,
                        help="connections taken at once from one address (0: no limit); more get 421")
    parser.add_argument("--logins", type=int, default=0,
                        help="connections taken in the server's life (0: any number); later ones get 530")
    parser.add_argument("--drop-session", default="",
                        help="N:K: the N-th connection is dropped when its K-th RETR or STOR comes")
    parser.add_argument("--send-limit", type=int, default=0, help="bytes a second sent on data connections (0: no limit)")
    args = parser.parse_args()

    logging.basicConfig(level=logging.DEBUG if args.log_commands else logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler
        base.certfile = args.tls
        base.keyfile = args.tls
        if args.tls12:
            from OpenSSL import SSL
            context = SSL.Context(SSL.TLS_METHOD)
            context.set_max_proto_version(SSL.TLS1_2_VERSION)
            context.use_certificate_chain_file(args.tls)
            context.use_privatekey_file(args.tls)
            context.set_session_id(b"tidewell-test")
            base.ssl_context = context

    drop = [int(n) for n in args.drop_session.split(":")] if args.drop_session else None

    class Handler(base):
        sessions = 0

        def handle(self):
            Handler.sessions += 1
            self.session = Handler.sessions
            self.transfers = 0
            if args.logins and self.session > args.logins:
                self.respond("530 No more logins here.")
                self.close_when_done()
                return
            base.handle(self)

        def dropped(self):
            self.transfers += 1
            if drop and self.session == drop[0] and self.transfers == drop[1]:
                self.close()  # as a connection lost on the way
                return True
            return False

        def ftp_STOR(self, file, mode="w"):
            return None if self.dropped() else base.ftp_STOR(self, file, mode)

        def ftp_RETR(self, file):
            return None if self.dropped() else base.ftp_RETR(self, file)

        def _make_eport(self, ip, port):
            # Leaves a test the time to knock on the client's data port first.
            time.sleep(args.active_delay)
            return base._make_eport(self, ip, port)

    if args.send_limit:
        from pyftpdlib.handlers import ThrottledDTPHandler
        ThrottledDTPHandler.write_limit = args.send_limit
        Handler.dtp_handler = ThrottledDTPHandler
    Handler.authorizer = authorizer
    Handler.banner = "Tidewell test server ready."
    Handler.auth_failed_timeout = 0.1  # no need to slow down a wrong password here
    if args.no_mlsd:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k not in ("MLSD", "MLST")}

    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.max_cons_per_ip = args.max_logins
    print(server.address[1], flush=True)

    def stop(*_):
        # Out at once: an exit raised inside the server's loop could be taken by it.
        try:
            server.close_all()
        finally:
            os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
