#!/usr/bin/env python3
"""Device sockets from many loopback addresses through the nginx front, held open while a
bystander reads and opens a device socket of its own. Run by scripts/cloud-proxy-test.

Each of --addresses addresses (127.0.0.10, 127.0.0.11, ... at most 240) asks for --sockets WebSocket
upgrades of /v1/device and keeps those answered 101. Meanwhile the bystander (127.0.0.1)
reads its account document --reads times and opens one device socket from 127.0.0.9. Fails
unless every bystander read is answered 200 within 5 s, its socket is taken, and no address
holds more than --most sockets. Prints what each address got and nginx's workers' memory.
"""

import argparse
import asyncio
import os
import ssl
import sys
import time

UPGRADE = (
    "GET /v1/device HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
    "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"
)


def workers_rss_kib(master):
    """The resident memory of nginx's workers, the children of `master`."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/status") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
        except OSError:
            continue
        if fields.get("PPid", "").strip() == str(master):
            total += int(fields.get("VmRSS", "0 kB").split()[0])
    return total


async def upgrade(args, context, source, held):
    """Asks for one device socket from `source`; its status, the socket kept in `held`."""
    try:
        reader, writer = await asyncio.wait_for(
            asyncio.open_connection(
                "127.0.0.1", args.port, ssl=context, local_addr=(source, 0),
                server_hostname="127.0.0.1"),
            10)
        writer.write(UPGRADE.encode())
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
    except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, ssl.SSLError):
        return "failed"
    status = head.split(b" ", 2)[1].decode()
    if status == "101":
        held.append(writer)
    else:
        writer.close()
    return status


async def read(args):
    """One bystander read through the front: its status and how long it took."""
    started = time.monotonic()
    curl = await asyncio.create_subprocess_exec(
        "curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5",
        "--cacert", args.ca, "-H", "Content-Type: application/json",
        "-H", f"Authorization: Bearer {args.token}", "-X", "POST",
        "-d", f'{{"collection":"accounts","id":"{args.uid}"}}',
        f"https://127.0.0.1:{args.port}/v1/documents/get",
        stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.DEVNULL)
    out, _ = await curl.communicate()
    return out.decode() or "failed", time.monotonic() - started


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--token", required=True)
    parser.add_argument("--uid", required=True)
    parser.add_argument("--nginx-pid", type=int, required=True)
    parser.add_argument("--addresses", type=int, default=14)
    parser.add_argument("--sockets", type=int, default=64)
    parser.add_argument("--most", type=int, default=16)
    parser.add_argument("--reads", type=int, default=20)
    args = parser.parse_args()

    context = ssl.create_default_context(cafile=args.ca)
    context.set_alpn_protocols(["http/1.1"])
    before = workers_rss_kib(args.nginx_pid)
    held = []
    # A bounded number of handshakes at once, as many clients arriving together.
    gate = asyncio.Semaphore(64)

    async def attacker(source):
        async with gate:
            return source, await upgrade(args, context, source, held)

    sources = [f"127.0.0.{10 + i}" for i in range(args.addresses)]
    started = time.monotonic()
    results = await asyncio.gather(
        *(attacker(source) for source in sources for _ in range(args.sockets)))
    opened_in = time.monotonic() - started
    during = workers_rss_kib(args.nginx_pid)

    reads = [await read(args) for _ in range(args.reads)]
    own = []
    bystander_socket = await upgrade(args, context, "127.0.0.9", own)
    for writer in held + own:
        writer.close()

    taken = {source: 0 for source in sources}
    refused = {}
    for source, status in results:
        if status == "101":
            taken[source] += 1
        else:
            refused[status] = refused.get(status, 0) + 1
    sockets = sum(taken.values())
    print(f"{args.addresses} addresses x {args.sockets} device sockets in {opened_in:.1f} s: "
          f"{sockets} held ({min(taken.values())} to {max(taken.values())} an address), "
          f"refused {refused or 'none'}")
    if sockets:
        print(f"nginx's workers: {before} KiB, {during} KiB holding them "
              f"({(during - before) / sockets:.0f} KiB a socket)")
    slowest = max(seconds for _, seconds in reads)
    statuses = sorted({status for status, _ in reads})
    print(f"bystander: {len(reads)} reads answered {statuses}, the slowest in {slowest:.2f} s; "
          f"its device socket: {bystander_socket}")
    failed = []
    if statuses != ["200"]:
        failed.append("a bystander read was not answered")
    if bystander_socket != "101":
        failed.append("the bystander's device socket was refused")
    if max(taken.values()) > args.most:
        failed.append(f"an address holds more than {args.most} device sockets")
    for reason in failed:
        print(reason)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
