#!/usr/bin/env python3
"""Peers that the network tests start on 127.0.0.1, each in a folder of the
test's own. A peer listens on a port the system picks, writes that port to
<folder>/port once it accepts connections, records what it received in the
folder, and ends by itself: after its work, when the test writes
<folder>/stop, or after a minute at most.

  peers.py http <folder> <reply-file> [--hold] [--split]
      For one connection: reads one request head, appends it to
      <folder>/requests, sends the bytes of <reply-file> (with --split in
      pieces of a few bytes), then closes, or with --hold keeps the
      connection open until the client closes it or the test stops the peer.

  peers.py files <folder> [--split] [--long-reply]
      A remote-file server for the files in <folder>/files. Every request it
      receives is appended to <folder>/requests as one line of hex. --split
      sends each reply in pieces of a few bytes; --long-reply answers every
      read with more bytes than were asked for.
"""
import os
import select
import socket
import struct
import sys
import time

LIFETIME = 60.0


class Peer:
    def __init__(self, folder):
        self.folder = folder
        self.deadline = time.monotonic() + LIFETIME
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.write_atomically("port", str(self.listener.getsockname()[1]).encode())

    def write_atomically(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path + ".tmp", "wb") as out:
            out.write(data)
        os.rename(path + ".tmp", path)

    def record(self, line):
        with open(os.path.join(self.folder, "requests"), "ab") as out:
            out.write(line)

    def running(self):
        return time.monotonic() < self.deadline and not os.path.exists(
            os.path.join(self.folder, "stop"))

    def wait_readable(self, sock):
        """True once sock has something to read; false when the peer ends."""
        while self.running():
            if select.select([sock], [], [], 0.1)[0]:
                return True
        return False

    def accept(self):
        if not self.wait_readable(self.listener):
            return None
        connection, _ = self.listener.accept()
        connection.settimeout(LIFETIME)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return connection

    def receive(self, sock):
        """Some bytes, or b"" when the other side closed or the peer ends."""
        if not self.wait_readable(sock):
            return b""
        try:
            return sock.recv(65536)
        except OSError:
            return b""


def send(connection, data, split):
    """All of data, or with split in pieces of 3 bytes, each a segment."""
    if not split:
        connection.sendall(data)
        return
    for at in range(0, len(data), 3):
        connection.sendall(data[at:at + 3])
        time.sleep(0.0005)


def serve_http(peer, reply, hold, split):
    connection = peer.accept()
    if connection is None:
        return
    head = b""
    while b"\r\n\r\n" not in head:
        data = peer.receive(connection)
        if not data:
            break
        head += data
    peer.record(head)
    try:
        send(connection, reply, split)
        while hold and peer.receive(connection):
            pass
    except OSError:
        pass
    connection.close()


class FileServer:
    OPEN, CLOSE, READ, GET_SIZE = 0, 1, 2, 3

    def __init__(self, peer, split, long_reply):
        self.peer = peer
        self.split = split
        self.long_reply = long_reply
        self.files = [None]  # handle 0 names no file

    def answer(self, request):
        kind, _ = struct.unpack(">II", request[:8])
        if kind == self.OPEN:
            (length,) = struct.unpack(">I", request[8:12])
            name = request[12:12 + length].decode("utf-8", "replace")
            path = os.path.join(self.peer.folder, "files", os.path.basename(name))
            if not name or not os.path.isfile(path):
                return struct.pack(">I", 0)
            with open(path, "rb") as source:
                self.files.append(source.read())
            return struct.pack(">I", len(self.files) - 1)
        if kind == self.GET_SIZE:
            (handle,) = struct.unpack(">I", request[8:12])
            return struct.pack(">I", len(self.contents(handle)))
        if kind == self.READ:
            handle, start, size = struct.unpack(">III", request[8:20])
            data = self.contents(handle)[start:start + size]
            if self.long_reply:
                data = bytes(size + 1000)
            return struct.pack(">I", len(data)) + data
        return b""

    def contents(self, handle):
        return self.files[handle] if 0 < handle < len(self.files) else b""

    def serve(self):
        connection = self.peer.accept()
        if connection is None:
            return
        pending = b""
        while True:
            data = self.peer.receive(connection)
            if not data:
                break
            pending += data
            replies = b""
            while len(pending) >= 8:
                (size,) = struct.unpack(">I", pending[4:8])
                if size < 8 or len(pending) < size:
                    break
                request, pending = pending[:size], pending[size:]
                self.peer.record(request.hex().encode() + b"\n")
                replies += self.answer(request)
            try:
                send(connection, replies, self.split)
            except OSError:
                break
        connection.close()


def main(arguments):
    mode, folder = arguments[0], arguments[1]
    peer = Peer(folder)
    if mode == "http":
        with open(arguments[2], "rb") as source:
            reply = source.read()
        serve_http(peer, reply, "--hold" in arguments, "--split" in arguments)
    elif mode == "files":
        FileServer(peer, "--split" in arguments, "--long-reply" in arguments).serve()
    expired = time.monotonic() >= peer.deadline
    peer.write_atomically("done", b"expired" if expired else b"")


if __name__ == "__main__":
    main(sys.argv[1:])
