#!/usr/bin/env python3
"""A time-stamping server (RFC 3161 over HTTP) for the signing test, on the
loopback interface: timestamp-server.py CONFIG PORT_FILE

Each request is answered by "openssl ts -reply" with the [tsa] section of
CONFIG (an openssl configuration: the server's certificate, key and serial
file). The port, chosen by the system, is written to PORT_FILE once the server
listens; it serves until it is stopped.
"""
import http.server
import subprocess
import sys
import os
import tempfile


class TimeStampHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as work:
            query_file = os.path.join(work, "query.tsq")
            reply_file = os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", sys.argv[1],
                                   "-queryfile", query_file, "-out", reply_file],
                                  capture_output=True)
            if made.returncode != 0:
                sys.stderr.write(made.stderr.decode(errors="replace"))
                self.send_error(500, "no time stamp made")
                return
            with open(reply_file, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStampHandler)
    with open(sys.argv[2] + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(sys.argv[2] + ".part", sys.argv[2])
    server.serve_forever()


if __name__ == "__main__":
    main()
