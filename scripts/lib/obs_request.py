#!/usr/bin/env python3
"""Sends requests to OBS Studio through obs-websocket (protocol 5, no
password) and prints each response's data as one line of JSON.

Usage: obs_request.py PORT REQUEST [JSON DATA] [REQUEST [JSON DATA]]...
A request's data is the argument after it when that starts with "{".
Waits up to 60 seconds for OBS to accept the connection; exits 1 on a
failed request, naming it and OBS's comment.
"""
import base64
import json
import os
import socket
import struct
import sys
import time


def connect(port):
    deadline = time.monotonic() + 60
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=30)
        except OSError:
            if time.monotonic() > deadline:
                sys.exit(f"obs_request: nothing answers on port {port}")
            time.sleep(0.5)


def handshake(sock, port):
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall(
        (
            f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
            "Sec-WebSocket-Protocol: obswebsocket.json\r\n\r\n"
        ).encode()
    )
    reply = b""
    while b"\r\n\r\n" not in reply:
        chunk = sock.recv(4096)
        if not chunk:
            sys.exit("obs_request: the connection closed during the handshake")
        reply += chunk
    if b" 101 " not in reply.split(b"\r\n")[0]:
        sys.exit("obs_request: the handshake was refused: " + reply.split(b"\r\n")[0].decode(errors="replace"))
    return reply.split(b"\r\n\r\n", 1)[1]


class Connection:
    def __init__(self, port):
        self.sock = connect(port)
        self.buffer = handshake(self.sock, port)

    def read(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                sys.exit("obs_request: OBS closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def receive(self):
        message = b""
        while True:
            first, second = self.read(2)
            length = second & 0x7F
            if length == 126:
                (length,) = struct.unpack(">H", self.read(2))
            elif length == 127:
                (length,) = struct.unpack(">Q", self.read(8))
            payload = self.read(length)
            opcode = first & 0x0F
            if opcode == 8:
                sys.exit("obs_request: OBS closed the connection: " + payload[2:].decode(errors="replace"))
            if opcode in (0, 1, 2):
                message += payload
                if first & 0x80:
                    return json.loads(message)

    def send(self, value):
        payload = json.dumps(value).encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        elif len(payload) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)


def main(arguments):
    if len(arguments) < 2:
        sys.exit(__doc__)
    port = int(arguments[0])
    requests = []
    for argument in arguments[1:]:
        if argument.startswith("{") and requests:
            requests[-1][1] = json.loads(argument)
        else:
            requests.append([argument, {}])
    connection = Connection(port)
    hello = connection.receive()
    if hello.get("op") != 0:
        sys.exit("obs_request: OBS did not say hello")
    connection.send({"op": 1, "d": {"rpcVersion": 1, "eventSubscriptions": 0}})
    while connection.receive().get("op") != 2:
        pass
    for number, (request, data) in enumerate(requests):
        connection.send({"op": 6, "d": {"requestType": request, "requestId": str(number), "requestData": data}})
        while True:
            message = connection.receive()
            if message.get("op") == 7 and message["d"].get("requestId") == str(number):
                break
        status = message["d"]["requestStatus"]
        if not status.get("result"):
            sys.exit(f"obs_request: {request} failed: {status.get('comment', status.get('code'))}")
        print(json.dumps(message["d"].get("responseData", {})))


if __name__ == "__main__":
    main(sys.argv[1:])
