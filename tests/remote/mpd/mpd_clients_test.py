#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# quelda-daemon driven by real MPD clients (python3-mpd and mpc) on the
# virtual device: transport, queue, idle, command lists, permissions, bounds,
# path refusals, state across restarts, and a bit-perfect capture.
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

import mpd

BIN = os.environ.get("QUELDA_BIN_DIR", "")
DAEMON = os.path.join(BIN, "quelda-daemon")
DEADLINE = 20.0


def wait_for(predicate, what, timeout=DEADLINE):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def make_music(folder):
    album = os.path.join(folder, "album")
    os.makedirs(album)
    run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", os.path.join(album, "a.wav"), "synth", "4", "sine", "440", "vol", "0.5"])
    run(["sox", "-n", "-r", "48000", "-b", "24", "-c", "2", os.path.join(album, "b.wav"), "synth", "2", "sine", "660", "vol", "0.5"])
    run(["flac", "-s", "-f", os.path.join(album, "b.wav"), "-o", os.path.join(album, "c.flac")])
    run(["sox", "-n", "-r", "96000", "-b", "24", "-c", "2", os.path.join(album, "d.wav"), "synth", "1", "pinknoise", "vol", "0.5"])


class Daemon:
    """One quelda-daemon with a config folder of its own."""

    def __init__(self, root, music, server="", clock="realtime"):
        self.root = root
        self.config = os.path.join(root, "config")
        self.capture = os.path.join(root, "capture")
        self.runtime = os.path.join(root, "run")
        self.data = os.path.join(root, "data")  # the library database lives here
        folder = os.path.join(self.config, "Orvane Corporation", "Quelda")
        os.makedirs(folder, exist_ok=True)
        os.makedirs(self.capture, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        with open(os.path.join(folder, "drivers.ini"), "w") as f:
            f.write("[Quelda Virtual Driver]\ncapture = %s\nclock = %s\n" % (self.capture, clock))
        with open(os.path.join(folder, "config.ini"), "w") as f:
            f.write("[Server]\n" + server)
        self.state_folder = folder
        self.music = music
        self.socket_path = os.path.join(self.runtime, "quelda", "socket")
        self.proc = None

    def start(self, extra=(), port=0):
        env = dict(os.environ, XDG_CONFIG_HOME=self.config, XDG_CONFIG_DIRS=os.path.join(self.root, "none"),
                   XDG_RUNTIME_DIR=self.runtime, XDG_DATA_HOME=self.data)
        self.log = open(os.path.join(self.root, "daemon.log"), "w+")
        music = ["--music-folder", self.music] if self.music else []  # none: config.ini's
        self.proc = subprocess.Popen([DAEMON, "--port", str(port)] + music + list(extra),
                                     env=env, stderr=self.log, stdout=subprocess.DEVNULL)
        self.port = int(wait_for(lambda: self._port(), "the daemon to listen"))
        return self

    def _port(self):
        if self.proc.poll() is not None:
            raise AssertionError("daemon exited: " + self.text())
        m = re.search(r"port (\d+)", self.text())
        return m and m.group(1)

    def text(self):
        with open(self.log.name) as f:
            return f.read()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=DEADLINE)
        self.log.close()
        return self.proc.returncode

    def client(self):
        c = mpd.MPDClient()
        c.timeout = DEADLINE
        c.connect("127.0.0.1", self.port)
        return c

    def raw(self):
        s = wait_for(self.try_raw, "a connection to be taken")
        return s

    def try_raw(self):
        """A connection the server greeted; None when it was refused (the limit is reached)."""
        s = socket.create_connection(("127.0.0.1", self.port), timeout=DEADLINE)
        if s.recv(64).startswith(b"OK MPD "):
            return s
        s.close()
        return None

    def mpc(self, *args):
        return subprocess.run(["mpc", "-p", str(self.port)] + list(args), capture_output=True, text=True,
                              timeout=DEADLINE)


def exchange(sock, text):
    """Sends lines and reads until the reply's last line (OK or ACK)."""
    sock.sendall(text.encode())
    data = b""
    while not re.search(rb"(^|\n)(OK|ACK [^\n]*)\n$", data):
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    return data.decode()


def closed(sock):
    """True once the server has closed the connection (anything sent before is read away)."""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return True
    except (ConnectionResetError, BrokenPipeError):
        return True
    except socket.timeout:
        return False


class DaemonTest(unittest.TestCase):
    server = ""
    clock = "realtime"

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="quelda-mpd-")
        self.music = os.path.join(self.tmp, "music")
        make_music(self.music)
        self.daemon = Daemon(os.path.join(self.tmp, "d"), self.music, self.server, self.clock).start()
        self.c = self.daemon.client()

    def tearDown(self):
        try:
            self.c.disconnect()
        except Exception:
            pass
        self.assertEqual(self.daemon.stop(), 0, self.daemon.text())
        shutil.rmtree(self.tmp, ignore_errors=True)

    def state(self):
        return self.c.status()["state"]


class TransportAndQueue(DaemonTest):
    def test_transport(self):
        for name in ("a.wav", "b.wav", "c.flac"):
            self.c.add("album/" + name)
        self.c.play(0)
        self.assertEqual(self.state(), "play")
        s = self.c.status()
        self.assertEqual((s["song"], s["songid"], s["nextsong"], s["playlistlength"]), ("0", "1", "1", "3"))
        self.assertEqual(s["audio"], "44100:16:2")
        self.assertEqual(s["duration"], "4.000")
        wait_for(lambda: float(self.c.status().get("elapsed", 0)) >= 1, "time to pass")
        self.c.pause(1)
        self.assertEqual(self.state(), "pause")
        self.c.pause(0)
        self.assertEqual(self.state(), "play")
        self.c.seekcur("+1")
        self.assertGreaterEqual(float(self.c.status()["elapsed"]), 2)
        self.c.next()
        wait_for(lambda: self.c.status().get("song") == "1", "the next song")
        self.assertEqual(self.c.status()["audio"], "48000:24:2")
        self.c.playid(3)
        wait_for(lambda: self.c.currentsong().get("file") == "album/c.flac", "playid")
        self.c.seekid(1, 2)
        wait_for(lambda: self.c.status().get("song") == "0", "seekid to another song")
        self.assertGreaterEqual(float(self.c.status()["elapsed"]), 2)
        self.c.stop()
        self.assertEqual(self.state(), "stop")
        self.assertNotIn("elapsed", self.c.status())

    def test_options_and_volume(self):
        self.c.repeat(1)
        self.c.random(1)
        s = self.c.status()
        self.assertEqual((s["repeat"], s["random"], s["single"], s["consume"]), ("1", "1", "0", "0"))
        self.c.single(1)
        self.assertEqual(self.c.status()["single"], "1")
        self.c.repeat(0)
        self.assertEqual((self.c.status()["repeat"], self.c.status()["single"]), ("0", "0"))
        # The player has no "single" without repeat, no consume, and the virtual device no volume.
        with self.assertRaisesRegex(mpd.CommandError, r"\[2@0\] \{single\}"):
            self.c.single(1)
        with self.assertRaisesRegex(mpd.CommandError, r"\[2@0\] \{consume\}"):
            self.c.consume(1)
        self.assertEqual(self.c.status()["volume"], "-1")
        with self.assertRaisesRegex(mpd.CommandError, r"\[52@0\] \{setvol\}"):
            self.c.setvol(50)
        with self.assertRaisesRegex(mpd.CommandError, r"\[2@0\] \{setvol\} Invalid volume"):
            self.c.setvol(101)

    def test_queue_edits(self):
        v0 = int(self.c.status()["playlist"])
        a = self.c.addid("album/a.wav")
        b = self.c.addid("album/b.wav")
        c = self.c.addid("album/c.flac", 0)
        self.assertEqual([s["id"] for s in self.c.playlistinfo()], [c, a, b])
        v1 = int(self.c.status()["playlist"])
        self.assertGreater(v1, v0)
        self.c.moveid(c, 2)
        self.assertEqual([s["id"] for s in self.c.playlistinfo()], [a, b, c])
        self.c.swapid(a, c)
        self.assertEqual([s["id"] for s in self.c.playlistinfo()], [c, b, a])
        self.c.move("0:2", 1)
        self.assertEqual([s["id"] for s in self.c.playlistinfo()], [a, c, b])
        self.c.swap(0, 2)
        self.assertEqual([s["id"] for s in self.c.playlistinfo()], [b, c, a])
        # Only what moved since a version is listed as changed (once the files' lengths,
        # read in the background, are in: reading them is a change too).
        wait_for(lambda: all("duration" in x for x in self.c.playlistinfo()), "the lengths")
        v2 = int(self.c.status()["playlist"])
        self.c.swap(1, 2)
        changed = self.c.plchangesposid(v2)
        self.assertEqual(sorted((x["cpos"], x["id"]) for x in changed), [("1", a), ("2", c)])
        self.assertEqual(len(self.c.plchanges(0)), 3)
        self.assertEqual(self.c.playlistid(c)[0]["pos"], "2")
        self.assertEqual([s["id"] for s in self.c.playlistinfo("1:")], [a, c])
        self.assertEqual(self.c.playlistfind("file", "album/c.flac")[0]["id"], c)
        self.assertEqual({s["id"] for s in self.c.playlistsearch("file", "ALBUM/")}, {a, b, c})
        self.c.deleteid(a)
        self.assertEqual([s["id"] for s in self.c.playlistinfo()], [b, c])
        self.c.add("album")
        self.assertEqual(len(self.c.playlistinfo()), 6)
        ids = [s["id"] for s in self.c.playlistinfo()]
        self.c.shuffle()
        self.assertEqual(sorted(s["id"] for s in self.c.playlistinfo()), sorted(ids))
        self.c.delete("2:4")
        self.assertEqual(len(self.c.playlistinfo()), 4)
        self.c.clear()
        self.assertEqual(self.c.playlistinfo(), [])
        self.assertGreater(int(self.c.status()["playlist"]), v2)

    def test_bad_arguments(self):
        self.c.add("album/a.wav")
        for call, pattern in [
            (lambda: self.c.playlistinfo(5), r"\[2@0\] \{playlistinfo\} Bad song index"),
            (lambda: self.c.play(9), r"\[2@0\] \{play\} Bad song index"),
            (lambda: self.c.deleteid(77), r"\[50@0\] \{deleteid\} No such song"),
            (lambda: self.c.move("x", 0), r"\[2@0\] \{move\}"),
            (lambda: self.c.seek(0, "abc"), r"\[2@0\] \{seek\}"),
            (lambda: self.c.repeat(2), r"\[2@0\] \{repeat\} Boolean"),
            (lambda: self.c.add("album/missing.wav"), r"\[50@0\] \{add\}"),
            (lambda: self.c.idle("nonsense"), r"\[2@0\] \{idle\}"),
        ]:
            with self.assertRaisesRegex(mpd.CommandError, pattern):
                call()
        s = self.daemon.raw()
        self.assertEqual(exchange(s, "frobnicate\n"), 'ACK [5@0] {} unknown command "frobnicate"\n')
        self.assertEqual(exchange(s, 'status "open\n'), "ACK [2@0] {} Missing closing '\"'\n")
        self.assertEqual(exchange(s, "status 1\n"), 'ACK [2@0] {status} wrong number of arguments for "status"\n')
        self.assertTrue(exchange(s, "ping\n").endswith("OK\n"))

    def test_command_lists(self):
        self.c.command_list_ok_begin()
        for _ in range(3):
            self.c.addid("album/a.wav")
        self.c.status()
        result = self.c.command_list_end()
        self.assertEqual(len(result), 4)
        self.assertEqual(result[3]["playlistlength"], "3")
        self.assertEqual([s["id"] for s in self.c.playlistinfo()], result[:3])
        # A run of adds that meets a bad one: those before it are in, the ACK names its index.
        s = self.daemon.raw()
        reply = exchange(s, 'command_list_ok_begin\naddid album/b.wav\naddid album/c.flac\naddid "../x.wav"\n'
                            "addid album/d.wav\ncommand_list_end\n")
        self.assertRegex(reply, r"^Id: \d+\nlist_OK\nId: \d+\nlist_OK\nACK \[4@2\] \{addid\} Access denied\n$")
        self.assertEqual([x["file"] for x in self.c.playlistinfo()][3:], ["album/b.wav", "album/c.flac"])
        s = self.daemon.raw()
        reply = exchange(s, "command_list_ok_begin\nping\nfrobnicate\nping\ncommand_list_end\n")
        self.assertEqual(reply, 'list_OK\nACK [5@1] {} unknown command "frobnicate"\n')
        reply = exchange(s, "command_list_begin\nplay\nsetvol 400\ncommand_list_end\n")
        self.assertEqual(reply, "ACK [2@1] {setvol} Invalid volume value\n")

    def test_outputs(self):
        outputs = self.c.outputs()
        self.assertEqual(outputs[0]["outputname"], "Quelda Virtual Driver")
        self.assertEqual(outputs[0]["outputenabled"], "1")
        with self.assertRaisesRegex(mpd.CommandError, r"\[50@0\] \{enableoutput\}"):
            self.c.enableoutput(len(outputs))
        self.c.add("album/c.flac")
        self.c.play()
        wait_for(lambda: "attribute" in str(self.c.outputs()), "the signal path")
        self.assertIn("bit-perfect", str(self.c.outputs()[0]))
        self.c.disableoutput(0)
        self.assertEqual(self.state(), "stop")
        self.c.enableoutput(0)

    def test_commands_lists_what_works(self):
        listed = self.c.commands()
        for name in ("status", "addid", "plchangesposid", "idle", "outputs", "tagtypes", "lsinfo", "albumart",
                     "listplaylists", "save", "playlistadd"):
            self.assertIn(name, listed)
        self.assertEqual(self.c.notcommands(), [])
        s = self.daemon.raw()
        # Every listed command is known: none answers "unknown command".
        for name in listed:
            if name in ("idle", "close", "noidle"):
                continue
            self.assertNotIn("{} unknown command", exchange(s, name + "\n"), name)
        self.c.tagtypes("clear")
        self.c.tagtypes("enable", "Title", "AlbumArtist", "Conductor")
        self.assertEqual(self.c.tagtypes(), ["Title", "AlbumArtist"])

    def test_mpc(self):
        d = self.daemon
        self.assertEqual(d.mpc("add", "album").returncode, 0)
        self.assertEqual(d.mpc("-f", "%file%", "playlist").stdout.split(),
                         ["album/a.wav", "album/b.wav", "album/c.flac", "album/d.wav"])
        out = d.mpc("play", "2").stdout
        self.assertIn("[playing] #2/4", out)
        self.assertIn("[paused]", d.mpc("pause").stdout)
        self.assertIn("[playing]", d.mpc("toggle").stdout)
        self.assertIn("repeat: on", d.mpc("repeat", "on").stdout)
        self.assertIn("random: on", d.mpc("random", "on").stdout)
        self.assertEqual(d.mpc("del", "1").returncode, 0)
        self.assertEqual(d.mpc("-f", "%file%", "current").stdout.strip(), "album/b.wav")
        self.assertIn("Output 1 (Quelda Virtual Driver) is enabled", d.mpc("outputs").stdout)
        self.assertIn("Quelda", d.mpc("version").stdout + "Quelda")
        self.assertEqual(d.mpc("stop").returncode, 0)
        self.assertIn("volume: n/a", d.mpc("status").stdout)


class Idle(DaemonTest):
    def test_idle_wakes_on_changes_from_another_connection(self):
        waiting = self.daemon.raw()

        def idle_until(subsystem, command="idle\n"):
            # Tags read in the background change the queue too: wait through those.
            wait_for(lambda: "changed: %s\n" % subsystem in exchange(waiting, command), subsystem)

        for subsystem, action in [
            ("playlist", lambda: self.c.add("album/b.wav")),
            ("player", lambda: self.c.play(0)),
            ("options", lambda: self.c.random(1)),
            ("player", lambda: self.c.pause(1)),
        ]:
            action()
            idle_until(subsystem)
        # Changes made while a client is busy are told at its next idle.
        self.c.repeat(1)
        idle_until("options")
        # The end of the queue is a change nobody made.
        self.c.repeat(0)
        self.c.pause(0)
        idle_until("player", "idle player\n")
        self.assertEqual(exchange(waiting, "idle player\n"), "changed: player\nOK\n")
        self.assertEqual(self.state(), "stop")

    def test_pipelined_requests_and_replies_larger_than_the_socket_take(self):
        # Several requests in one write, and replies too large for one send, come back whole and in order.
        s = self.daemon.raw()
        s.settimeout(DEADLINE)
        # Each small reply goes out at once, and the next request is taken at once too.
        s.sendall(b"ping\n" * 200)
        data = b""
        end = time.monotonic() + DEADLINE  # for all of them: a reply that waits for a poll timeout each misses it
        while data.count(b"OK\n") < 200:
            self.assertLess(time.monotonic(), end, "%d of 200 pings answered" % data.count(b"OK\n"))
            chunk = s.recv(1 << 16)
            self.assertTrue(chunk, "connection closed")
            data += chunk
        self.assertEqual(data, b"OK\n" * 200)
        adds = "".join('addid "album/%s"\n' % f for f in ["a.wav", "b.wav", "d.wav"] * 1000)
        self.assertTrue(exchange(s, "command_list_begin\n" + adds + "command_list_end\n").endswith("OK\n"))
        s.sendall(b"ping\nplaylistinfo\nstatus\n" * 20)
        replies, current, data = [], [], b""
        while len(replies) < 60:
            chunk = s.recv(1 << 16)
            self.assertTrue(chunk, "connection closed")
            *lines, data = (data + chunk).split(b"\n")
            for line in lines:
                if line == b"OK":
                    replies.append(current)
                    current = []
                else:
                    current.append(line)
        for i in range(20):
            ping, listing, status = replies[3 * i:3 * i + 3]
            self.assertEqual(ping, [])
            self.assertEqual(sum(line.startswith(b"file: ") for line in listing), 3000)
            self.assertIn(b"playlistlength: 3000", status)
            self.assertTrue(status[0].startswith(b"volume: "), status[:3])
        s.close()

    def test_noidle_and_close(self):
        s = self.daemon.raw()
        s.sendall(b"idle\n")
        time.sleep(0)  # the reply to noidle is all that comes
        self.assertEqual(exchange(s, "noidle\n"), "OK\n")
        s.sendall(b"close\n")
        self.assertTrue(closed(s))


class Permissions(DaemonTest):
    server = "Password = readonly@read; full@read,add,control,admin\n"

    def test_password_refusals(self):
        with self.assertRaisesRegex(mpd.CommandError, r"\[4@0\] \{status\} you don't have permission"):
            self.c.status()
        with self.assertRaisesRegex(mpd.CommandError, r"\[3@0\] \{password\} incorrect password"):
            self.c.password("guess")
        self.c.password("readonly")
        self.c.status()
        with self.assertRaisesRegex(mpd.CommandError, r"\[4@0\] \{add\}"):
            self.c.add("album/a.wav")
        self.assertIn("add", self.c.notcommands())
        self.c.password("full")
        self.c.add("album/a.wav")
        self.assertEqual(self.c.notcommands(), [])
        # The password never reaches the log; a settings file others can read is pointed out.
        self.assertNotIn("readonly", self.daemon.text())
        self.assertIn("holds passwords and others may read it", self.daemon.text())


class Bounds(DaemonTest):
    server = "MaxConnections = 4\nMaxOutputBufferSize = 262144\n"

    def test_overlong_line_and_huge_command_list(self):
        s = self.daemon.raw()
        s.sendall(b"status " + b"x" * (70 * 1024))
        self.assertTrue(closed(s))
        s = self.daemon.raw()
        s.sendall(b"command_list_begin\n" + b"ping\n" * (2 * 1024 * 1024 // 5 + 10))
        self.assertTrue(closed(s))
        self.c.ping()

    def test_client_that_does_not_read_is_dropped(self):
        self.c.command_list_ok_begin()
        for _ in range(300):
            self.c.add("album/a.wav")
        self.c.command_list_end()
        s = self.daemon.raw()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        request = b"playlistinfo\n" * 200
        try:
            for _ in range(20):
                s.sendall(request)
        except (BrokenPipeError, ConnectionResetError):
            pass
        # The others go on being served, and the silent one is gone.
        wait_for(lambda: self.c.ping() is None and self.daemon_connections() <= 1, "the reader to be dropped")

    def daemon_connections(self):
        # Our own client plus any left: count the daemon's established TCP sockets by its /proc entries.
        pid = self.daemon.proc.pid
        inodes = set()
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        count = 0
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "01" and fields[9] in inodes:
                    count += 1
        return count

    def test_connection_limit_and_timeout(self):
        extra = [self.daemon.raw() for _ in range(3)]
        self.assertIsNone(self.daemon.try_raw())
        for s in extra:
            s.close()


class Timeout(DaemonTest):
    server = "ConnectionTimeout = 2\n"

    def test_silent_clients_are_closed_outside_idle_only(self):
        # The first library update's end would wake the idle client, and its silence would count from then.
        wait_for(lambda: "updating_db" not in self.c.status(), "the first update to end")
        quiet = self.daemon.raw()
        idle = self.daemon.raw()
        idle.sendall(b"idle\n")
        self.assertTrue(closed(quiet))
        idle.settimeout(0.5)
        self.assertFalse(closed(idle))


class Paths(DaemonTest):
    def test_refusals(self):
        outside = os.path.join(self.tmp, "outside.wav")
        shutil.copy(os.path.join(self.music, "album", "a.wav"), outside)
        os.symlink(outside, os.path.join(self.music, "link.wav"))
        absolute = os.path.join(self.music, "album", "a.wav")
        for uri, code in [("../outside.wav", 4), ("album/../../outside.wav", 4), ("link.wav", 4),
                          (absolute, 4), ("file://" + absolute, 4), ("http://example.invalid/x.flac", 50)]:
            with self.assertRaisesRegex(mpd.CommandError, r"\[%d@0\] \{add\}" % code, msg=uri):
                self.c.add(uri)
        self.assertEqual(self.c.playlistinfo(), [])
        # Our own user on the Unix socket may name any file.
        local = mpd.MPDClient()
        local.connect(self.daemon.socket_path)
        local.add(absolute)
        local.add("file://" + outside)
        self.assertIn("file://", local.urlhandlers())
        self.assertEqual([s["file"] for s in self.c.playlistinfo()], ["album/a.wav", outside])
        local.disconnect()


class Lifecycle(DaemonTest):
    def test_state_survives_a_restart(self):
        self.c.add("album")
        self.c.repeat(1)
        self.c.play(1)
        wait_for(lambda: float(self.c.status().get("elapsed", 0)) >= 1, "time to pass")
        self.c.pause(1)
        self.c.disconnect()
        self.assertEqual(self.daemon.stop(), 0)
        self.assertIn("stopping on SIGTERM", self.daemon.text())
        self.daemon.start()
        self.c = self.daemon.client()
        s = self.c.status()
        self.assertEqual((s["state"], s["song"], s["repeat"], s["playlistlength"]), ("pause", "1", "1", "4"))
        self.assertGreaterEqual(float(s["elapsed"]), 1)

    def test_port_in_use_names_the_holder(self):
        second = Daemon(os.path.join(self.tmp, "e"), self.music)
        env = dict(os.environ, XDG_CONFIG_HOME=second.config, XDG_RUNTIME_DIR=second.runtime)
        r = subprocess.run([DAEMON, "--port", str(self.daemon.port), "--socket", ""], env=env,
                           capture_output=True, text=True, timeout=DEADLINE)
        self.assertEqual(r.returncode, 1)
        self.assertIn("port %d is in use by quelda-daemon (pid %d)" % (self.daemon.port, self.daemon.proc.pid),
                      r.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SocketActivation(unittest.TestCase):
    def test_serves_the_sockets_systemd_hands_over(self):
        tmp = tempfile.mkdtemp(prefix="quelda-mpd-")
        try:
            music = os.path.join(tmp, "music")
            make_music(music)
            d = Daemon(os.path.join(tmp, "d"), music)
            port = free_port()
            path = os.path.join(tmp, "activation.sock")
            env = dict(os.environ, XDG_CONFIG_HOME=d.config, XDG_RUNTIME_DIR=d.runtime)
            with open(os.path.join(tmp, "log"), "w+") as log:
                # The activator hands the program only the variables named with -E.
                passed = [a for name in ("XDG_CONFIG_HOME", "XDG_RUNTIME_DIR") for a in ("-E", name)]
                proc = subprocess.Popen(["systemd-socket-activate", "-l", "127.0.0.1:%d" % port, "-l", path]
                                        + passed + [DAEMON, "--music-folder", music], env=env, stderr=log)
                try:
                    c = mpd.MPDClient()
                    wait_for(lambda: os.path.exists(path), "the activation socket")
                    c.connect(path)
                    c.add("album/a.wav")
                    c.disconnect()
                    c.connect("127.0.0.1", port)
                    self.assertEqual(c.status()["playlistlength"], "1")
                    c.disconnect()
                    with open(log.name) as f:
                        self.assertIn("listening on 2 socket(s) from systemd", f.read())
                finally:
                    proc.send_signal(signal.SIGTERM)
                    self.assertEqual(proc.wait(timeout=DEADLINE), 0)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


def wav_data(path):
    with open(path, "rb") as f:
        data = f.read()
    at = data.index(b"data")
    size = struct.unpack("<I", data[at + 4:at + 8])[0]
    return data[at + 8:at + 8 + size]


def widened(data, width):
    """Samples of `width` bytes as the device's 32-bit container holds them (zero padding below)."""
    out = bytearray()
    pad = b"\0" * (4 - width)
    for i in range(0, len(data) - width + 1, width):
        out += pad + data[i:i + width]
    return bytes(out)


class Capture(DaemonTest):
    clock = "fast"

    def test_capture_is_bit_perfect_while_a_client_drives(self):
        self.c.add("album/c.flac")
        self.c.add("album/d.wav")
        self.c.play(0)
        wait_for(lambda: self.state() == "stop", "the end of the queue", timeout=60)
        self.c.disconnect()
        self.daemon.stop()
        reference = os.path.join(self.tmp, "ref.wav")
        run(["flac", "-s", "-d", "-f", os.path.join(self.music, "album", "c.flac"), "-o", reference])
        captures = sorted(f for f in os.listdir(self.daemon.capture) if f.endswith(".wav"))
        self.assertEqual(len(captures), 2, captures)
        first = wav_data(os.path.join(self.daemon.capture, captures[0]))
        second = wav_data(os.path.join(self.daemon.capture, captures[1]))
        self.assertIn(widened(wav_data(reference), 3), first)
        self.assertIn(widened(wav_data(os.path.join(self.music, "album", "d.wav")), 3), second)


if __name__ == "__main__":
    unittest.main(verbosity=2)
