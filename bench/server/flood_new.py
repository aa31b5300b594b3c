#!/usr/bin/env python3
"""A flood that opens a new connection for every request, from several processes.

Each process sends one request per connection (Connection: close), reads the reply to its end
and opens the next connection, until the duration or its share of --max-requests is spent.
Prints one MAZE line in the wrk script's format: rps, p50_ms, p99_ms, requests, bad (a reply that
is not --expect), connect_err, read_err (a connection closed before a whole reply: the
per-address cap closes a connection as soon as it is accepted), write_err, timeouts.

Usage: flood_new.py URL --body BODY [--expect TEXT] [--processes 4] [--duration 5]
       [--source 127.0.0.2] [--max-requests 2000000] [--timeout 5]
Only loopback targets: the load tools never send traffic off this machine.
"""
import argparse
import ipaddress
import multiprocessing
import socket
import sys
import time
import urllib.parse

IP_BIND_ADDRESS_NO_PORT = 24  # Linux: the port is chosen at connect, by the whole 4-tuple


def one_process(args, host, port, path, queue):
    request = (
        f"POST {path} HTTP/1.1\r\nHost: {host}:{port}\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        f"Content-Length: {len(args.body.encode())}\r\nConnection: close\r\n\r\n{args.body}"
    ).encode()
    expect = args.expect.encode()
    counts = dict(requests=0, bad=0, connect_err=0, read_err=0, write_err=0, timeouts=0)
    latencies = []
    limit = max(1, args.max_requests // args.processes)
    end = time.monotonic() + args.duration
    while counts["requests"] < limit:
        start = time.monotonic()
        if start >= end:
            break
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(args.timeout)
        try:
            s.setsockopt(socket.SOL_IP, IP_BIND_ADDRESS_NO_PORT, 1)
            s.bind((args.source, 0))
            try:
                s.connect((host, port))
            except socket.timeout:
                counts["timeouts"] += 1
                continue
            except OSError:
                counts["connect_err"] += 1
                continue
            try:
                s.sendall(request)
            except OSError:
                counts["write_err"] += 1
                continue
            reply = bytearray()
            try:
                while len(reply) < 65536:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    reply += chunk
            except socket.timeout:
                counts["timeouts"] += 1
                continue
            except OSError:
                pass
            if not reply:
                counts["read_err"] += 1
                continue
            counts["requests"] += 1
            latencies.append(time.monotonic() - start)
            if not reply.startswith(b"HTTP/1.1 200 ") or expect not in reply:
                if counts["bad"] < 3:
                    print("flood_new.py: bad reply:", bytes(reply[:300]), file=sys.stderr)
                counts["bad"] += 1
        finally:
            s.close()
    queue.put((counts, latencies))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("url")
    p.add_argument("--body", required=True)
    p.add_argument("--expect", default="")
    p.add_argument("--processes", type=int, default=4)
    p.add_argument("--duration", type=float, default=5)
    p.add_argument("--source", default="127.0.0.2")
    p.add_argument("--max-requests", type=int, default=2000000)
    p.add_argument("--timeout", type=float, default=5)
    args = p.parse_args()
    url = urllib.parse.urlsplit(args.url)
    host, port = url.hostname, url.port or 80
    if not (ipaddress.ip_address(host).is_loopback and ipaddress.ip_address(args.source).is_loopback):
        sys.exit("flood_new.py: only loopback addresses")
    if not (1 <= args.processes <= 64 and 0 < args.duration <= 600):
        sys.exit("flood_new.py: 1 to 64 processes, 0 to 600 seconds")
    queue = multiprocessing.Queue()
    started = time.monotonic()
    procs = [multiprocessing.Process(target=one_process, args=(args, host, port, url.path or "/", queue))
             for _ in range(args.processes)]
    for pr in procs:
        pr.start()
    total = dict(requests=0, bad=0, connect_err=0, read_err=0, write_err=0, timeouts=0)
    latencies = []
    for _ in procs:
        counts, lat = queue.get(timeout=args.duration + 60)
        for k, v in counts.items():
            total[k] += v
        latencies += lat
    for pr in procs:
        pr.join()
    elapsed = time.monotonic() - started
    latencies.sort()

    def pct(q):
        return 1000 * latencies[min(len(latencies) - 1, int(q * len(latencies)))] if latencies else 0

    print("MAZE rps=%.0f p50_ms=%.3f p99_ms=%.3f requests=%d bad=%d connect_err=%d read_err=%d "
          "write_err=%d timeouts=%d" % (total["requests"] / elapsed, pct(0.5), pct(0.99),
                                         total["requests"], total["bad"], total["connect_err"],
                                         total["read_err"], total["write_err"], total["timeouts"]))


if __name__ == "__main__":
    main()
