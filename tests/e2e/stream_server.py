"""A small chat-completions server for the end-to-end run.

Listens on a free local port, answers POST /api/v0/chat/completions with
server-sent events sent with pauses between them (so the window must keep
drawing on its own while they arrive), and keeps each request's path,
Authorization header and body in its record folder. GET /v1/models answers 200.
"""
import http.server
import json
import os
import threading
import time

# The streamed answer: (reasoning, content) pieces, one data line each.
PIECES = [
    ("Thinking about foxes.", None),
    (None, " The fox"),
    (None, " jumped over the fence"),
    (" Done.", " and ran off, caf\u00e9 in paw."),
]
PAUSE_SECONDS = 0.25


def streamed_text():
    return "".join(c for _, c in PIECES if c)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200 if self.path == "/v1/models" else 404)
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        self.wfile.write(b'{"data":[]}')

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        n = len(os.listdir(self.server.record_dir)) // 2
        with open(os.path.join(self.server.record_dir, f"{n}.path"), "w") as f:
            f.write(self.path + "\n" + (self.headers.get("Authorization") or "") + "\n")
        with open(os.path.join(self.server.record_dir, f"{n}.body"), "wb") as f:
            f.write(body)
        # HTTP/1.0: the body ends when the connection closes.
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.end_headers()
        for reasoning, content in PIECES:
            time.sleep(PAUSE_SECONDS)
            delta = {}
            if content is not None:
                delta["content"] = content
            if reasoning is not None:
                delta["reasoning_content"] = reasoning
            chunk = {"choices": [{"delta": delta, "finish_reason": None}]}
            line = "data: " + json.dumps(chunk, ensure_ascii=False) + "\n\n"
            self.wfile.write(line.encode("utf-8"))
            self.wfile.flush()
        self.wfile.write(b"data: [DONE]\n\n")
        self.wfile.flush()


def start(record_dir):
    """Serves on a free local port from a thread of its own; returns (server, port)."""
    os.makedirs(record_dir, exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.record_dir = record_dir
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]
