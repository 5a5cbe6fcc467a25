#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# quelda-daemon against Debian's mpd on the same machine in the same run:
# status round trip, 1,000 addid in one command list, CPU used with idle
# clients while paused, and RSS with a 10,000-entry queue.
# Usage: bench/remote/mpd_bench.py BIN_DIR [--idle-seconds 60]
import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def wait_port(port, proc, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise SystemExit("server exited")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise SystemExit("server did not listen on %d" % port)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise SystemExit("connection closed")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode()

    def command(self, text):
        self.sock.sendall(text.encode())
        lines = []
        while True:
            line = self.line()
            if line == "OK":
                return lines
            if line.startswith("ACK"):
                raise SystemExit("%s -> %s" % (text.split("\n")[0], line))
            lines.append(line)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def measure(name, port, pid, uri, idle_seconds):
    c = Client(port)
    c.command("clear\n")
    times = []
    for _ in range(2000):
        start = time.perf_counter()
        c.command("status\n")
        times.append(time.perf_counter() - start)
    times.sort()
    row = {"name": name, "status_median_us": statistics.median(times) * 1e6,
           "status_p99_us": times[int(len(times) * 0.99)] * 1e6}
    start = time.perf_counter()
    c.command("command_list_begin\n" + ('addid "%s"\n' % uri) * 1000 + "command_list_end\n")
    row["addid_1000_ms"] = (time.perf_counter() - start) * 1e3
    c.command("clear\n")
    c.command("command_list_begin\n" + ('add "%s"\n' % uri) * 10000 + "command_list_end\n")
    c.command("play 0\n")
    time.sleep(1)
    c.command("pause 1\n")
    time.sleep(1)
    row["rss_10000_kib"] = rss_kib(pid)
    if idle_seconds > 0:
        before = cpu_seconds(pid)
        time.sleep(idle_seconds)
        row["cpu_no_clients_s"] = cpu_seconds(pid) - before
        idlers = [Client(port) for _ in range(50)]
        for i in idlers:
            i.sock.sendall(b"idle\n")
        before = cpu_seconds(pid)
        time.sleep(idle_seconds)
        row["cpu_50_idle_s"] = cpu_seconds(pid) - before
        for i in idlers:
            i.sock.close()
        # The first client sat silent past the connection timeout.
        c = Client(port)
    c.command("stop\n")
    return row


def start_quelda(bin_dir, root, music):
    config = os.path.join(root, "quelda-config")
    os.makedirs(os.path.join(config, "Orvane Corporation", "Quelda"))
    port = free_port()
    env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_CONFIG_DIRS=os.path.join(root, "none"),
               XDG_DATA_HOME=os.path.join(root, "quelda-data"))
    proc = subprocess.Popen([os.path.join(bin_dir, "quelda-daemon"), "--port", str(port), "--socket", "",
                             "--music-folder", music], env=env, stderr=subprocess.DEVNULL)
    wait_port(port, proc)
    return proc, port


def start_mpd(root, music):
    port = free_port()
    conf = os.path.join(root, "mpd.conf")
    with open(conf, "w") as f:
        f.write('music_directory "%s"\ndb_file "%s/mpd.db"\nlog_file "%s/mpd.log"\n'
                'bind_to_address "127.0.0.1"\nport "%d"\n'
                'audio_output {\n type "null"\n name "null"\n}\n' % (music, root, root, port))
    proc = subprocess.Popen(["mpd", "--no-daemon", conf], stderr=subprocess.DEVNULL)
    wait_port(port, proc)
    c = Client(port)
    c.command("update\n")
    for _ in range(600):
        if not any(l.startswith("updating_db") for l in c.command("status\n")):
            break
        time.sleep(0.05)
    return proc, port


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--idle-seconds", type=int, default=60)
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="quelda-mpd-bench-")
    try:
        music = os.path.join(root, "music")
        os.makedirs(music)
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", os.path.join(music, "a.wav"),
                        "synth", "30", "sine", "440", "vol", "0.3"], check=True)
        rows = []
        for name, start in [("quelda-daemon", lambda: start_quelda(args.bin_dir, root, music)),
                            ("mpd " + subprocess.run(["mpd", "--version"], capture_output=True, text=True)
                             .stdout.split("\n")[0].split()[-1], lambda: start_mpd(root, music))]:
            proc, port = start()
            try:
                rows.append(measure(name, port, proc.pid, "a.wav", args.idle_seconds))
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=30)
        keys = ["status_median_us", "status_p99_us", "addid_1000_ms", "rss_10000_kib"]
        if args.idle_seconds > 0:
            keys += ["cpu_no_clients_s", "cpu_50_idle_s"]
        print("| measure | " + " | ".join(r["name"] for r in rows) + " | mpd / quelda |")
        print("|---|" + "---|" * (len(rows) + 1))
        for k in keys:
            q, m = rows[0][k], rows[1][k]
            ratio = "%.2f" % (m / q) if q else "-"
            print("| %s | %.1f | %.1f | %s |" % (k, q, m, ratio))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
