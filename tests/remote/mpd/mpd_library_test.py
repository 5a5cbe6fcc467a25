#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The music library of quelda-daemon through real MPD clients (mpc and
# python3-mpd): update, browsing, finding and searching, album art, idle
# database, and a database that survives a kill during a scan or is damaged.
import os
import shutil
import signal
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpd_clients_test import DEADLINE, Daemon, run, wait_for  # noqa: E402


def tone(path, seconds=1, rate=44100, bits=16):
    run(["sox", "-n", "-r", str(rate), "-b", str(bits), "-c", "2", path, "synth", str(seconds), "sine", "440",
         "vol", "0.3"])


def make_library(music):
    """Two tagged FLAC tracks with a cover file and an embedded picture, an MP3,
    a cue album, a file no plug-in reads and a text file."""
    album = os.path.join(music, "Band", "First")
    live = os.path.join(music, "Band", "Live")
    other = os.path.join(music, "Other")
    for folder in (album, live, other):
        os.makedirs(folder)
    picture = os.path.join(music, "..", "front.png")
    run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1", picture])
    for n, title in ((1, "Opening Song"), (2, "Étude")):
        wav = os.path.join(album, "t%d.wav" % n)
        tone(wav)
        args = ["flac", "-s", "-f", "--delete-input-file", "-T", "TITLE=" + title, "-T", "ARTIST=The Band",
                "-T", "ALBUMARTIST=The Band", "-T", "ALBUM=First", "-T", "GENRE=Rock", "-T", "DATE=2001",
                "-T", "TRACKNUMBER=%d" % n]
        if n == 1:
            args += ["--picture=3||||" + picture]
        run(args + [wav, "-o", os.path.join(album, "%02d.flac" % n)])
    with open(os.path.join(album, "cover.jpg"), "wb") as f:
        f.write(bytes(range(256)) * 40)  # larger than a binary chunk
    tone(os.path.join(live, "live.wav"), seconds=6, rate=48000, bits=24)
    with open(os.path.join(live, "live.cue"), "w") as f:
        f.write('PERFORMER "The Band"\nTITLE "Live"\nFILE "live.wav" WAVE\n'
                '  TRACK 01 AUDIO\n    TITLE "Intro"\n    INDEX 01 00:00:00\n'
                '  TRACK 02 AUDIO\n    TITLE "Finale"\n    INDEX 01 00:03:00\n')
    wav = os.path.join(other, "x.wav")
    tone(wav, seconds=2)
    run(["lame", "--quiet", "--tt", "Quote's \"Song\"", "--ta", "Solo", "--tl", "Singles", wav,
         os.path.join(other, "single.mp3")])
    os.remove(wav)
    with open(os.path.join(other, "broken.flac"), "w") as f:
        f.write("not audio")
    with open(os.path.join(other, "notes.txt"), "w") as f:
        f.write("not music")


class LibraryDaemonTest(unittest.TestCase):
    """A daemon on a music folder of its own (filled by fill); start() waits for its first update."""
    server = ""

    def fill(self, music):
        raise NotImplementedError

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="quelda-lib-")
        self.music = os.path.join(self.tmp, "music")
        os.makedirs(self.music)
        self.fill(self.music)
        self.daemon = Daemon(os.path.join(self.tmp, "d"), self.music, self.server)
        self.c = None

    def start(self, extra=()):
        self.daemon.start(extra)
        self.c = self.daemon.client()
        wait_for(lambda: "updating_db" not in self.c.status(), "the first update to end")

    def tearDown(self):
        try:
            self.c and self.c.disconnect()
        except Exception:
            pass
        self.assertEqual(self.daemon.stop(), 0, self.daemon.text())
        shutil.rmtree(self.tmp, ignore_errors=True)


class LibraryTest(LibraryDaemonTest):
    def fill(self, music):
        make_library(music)

    def lines(self, *args):
        r = self.daemon.mpc(*args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.splitlines()

    def test_browse_find_search_and_stats_with_mpc(self):
        self.start()
        self.assertEqual(self.daemon.mpc("update", "--wait").returncode, 0)
        self.assertEqual(self.lines("ls"), ["Band", "Other"])
        self.assertEqual(self.lines("ls", "Band/First"), ["Band/First/01.flac", "Band/First/02.flac"])
        # The cue sheet's image is listed as the sheet's tracks only; the unreadable file not at all.
        self.assertEqual(self.lines("ls", "Band/Live"), ["Band/Live/live.cue/track0001", "Band/Live/live.cue/track0002"])
        self.assertEqual(self.lines("ls", "Other"), ["Other/single.mp3"])
        self.assertEqual(self.lines("list", "album", "group", "albumartist"),
                         ["", "    Singles", "The Band", "    First", "    Live"])
        self.assertEqual(self.lines("-f", "%title%", "find", "artist", "The Band"),
                         ["Opening Song", "Étude", "Intro", "Finale"])
        self.assertEqual(self.lines("find", "artist", "the band"), [])
        self.assertEqual(self.lines("-f", "%file%", "search", "title", "SONG"),
                         ["Band/First/01.flac", "Other/single.mp3"])
        self.assertEqual(self.lines("-f", "%file%", "search", "title", "etude"), ["Band/First/02.flac"])
        stats = self.c.stats()
        self.assertEqual((stats["songs"], stats["artists"], stats["albums"]), ("5", "2", "3"))
        self.assertAlmostEqual(int(stats["db_playtime"]), 10, delta=1)
        self.assertGreater(int(stats["db_update"]), 0)
        # The file no plug-in reads is the library's business, not an error of the player.
        self.assertNotIn("error", self.c.status())

    def test_filter_expressions_and_old_pairs(self):
        self.start()
        c = self.c

        def files(songs):
            return [s["file"] for s in songs]

        self.assertEqual(files(c.find("(Artist == 'The Band')", "window", "1:2")), ["Band/First/02.flac"])
        self.assertEqual(files(c.find("(!(Artist == 'The Band'))")), ["Other/single.mp3"])
        self.assertEqual(files(c.find("((album == 'First') AND (title starts_with 'Op'))")), ["Band/First/01.flac"])
        self.assertEqual(files(c.find("(base 'Band/Live')")),
                         ["Band/Live/live.cue/track0001", "Band/Live/live.cue/track0002"])
        self.assertEqual(files(c.search("(title contains 'QUOTE\\'S')")), ["Other/single.mp3"])
        self.assertEqual(files(c.find("title", "Quote's \"Song\"")), ["Other/single.mp3"])
        self.assertEqual(files(c.find("(file == 'Other/single.mp3')")), ["Other/single.mp3"])
        self.assertEqual(files(c.search("any", "solo")), ["Other/single.mp3"])
        self.assertEqual(c.count("albumartist", "The Band"), {"songs": "4", "playtime": "8"})
        self.assertEqual(c.list("genre"), [{"genre": "Rock"}])
        self.assertEqual(c.list("album", "Solo"), [{"album": "Singles"}])  # the old "list album ARTIST"
        self.assertEqual(c.list("album", ""), [])
        song = c.lsinfo("Band/First/02.flac")[0]
        self.assertEqual((song["title"], song["album"], song["track"], song["date"], song["format"]),
                         ("Étude", "First", "2", "2001", "44100:16:2"))
        for bad in ("(Artist ~~ 'x')", "(Artist == 'x'", "(nosuchtag == 'x')", "(base '../etc')"):
            with self.assertRaises(Exception, msg=bad):
                c.find(bad)
        with self.assertRaises(Exception):
            c.lsinfo("../")
        # findadd puts the songs (a cue track through its sheet) in the queue.
        c.findadd("album", "First")
        self.assertEqual([s["file"] for s in c.playlistinfo()], ["Band/First/01.flac", "Band/First/02.flac"])

    def test_album_art_and_embedded_picture_in_chunks(self):
        self.start()
        with open(os.path.join(self.music, "Band", "First", "cover.jpg"), "rb") as f:
            cover = f.read()
        self.assertEqual(self.c.albumart("Band/First/02.flac")["binary"], cover)
        with open(os.path.join(self.music, "..", "front.png"), "rb") as f:
            png = f.read()
        picture = self.c.readpicture("Band/First/01.flac")
        self.assertEqual(picture["binary"], png)
        self.assertEqual(picture.get("type"), "image/png")
        self.assertEqual(self.c.readpicture("Band/First/02.flac"), {})
        with self.assertRaises(Exception):
            self.c.albumart("Other/single.mp3")

    def test_idle_database_after_an_update_that_changed_something(self):
        self.start()
        watcher = self.daemon.client()
        got = []
        t = threading.Thread(target=lambda: got.append(watcher.idle("database")))
        t.start()
        # An update that finds nothing new wakes no one waiting for the database.
        self.assertEqual(self.daemon.mpc("update", "--wait").returncode, 0)
        self.assertEqual(got, [])
        shutil.copy(os.path.join(self.music, "Other", "single.mp3"), os.path.join(self.music, "Other", "again.mp3"))
        job = self.c.update()
        self.assertGreater(int(job), 0)
        t.join(DEADLINE)
        self.assertEqual(got, [["database"]])
        wait_for(lambda: "updating_db" not in self.c.status(), "the update to end")
        self.assertEqual(self.c.stats()["songs"], "6")
        watcher.disconnect()

    def test_kill_during_a_scan_leaves_the_database_usable(self):
        # Enough files for the scan to take a while.
        for f in range(20):
            folder = os.path.join(self.music, "bulk", "%02d" % f)
            os.makedirs(folder)
            for i in range(20):
                shutil.copy(os.path.join(self.music, "Band", "First", "02.flac"), os.path.join(folder, "%02d.flac" % i))
        self.daemon.start()
        self.c = self.daemon.client()
        wait_for(lambda: int(self.c.stats()["songs"]) > 20, "part of the first scan to be stored")
        self.assertIn("updating_db", self.c.status())
        self.daemon.proc.send_signal(signal.SIGKILL)
        self.daemon.proc.wait(timeout=DEADLINE)
        self.daemon.log.close()
        self.start()
        self.assertNotIn("moved aside", self.daemon.text())
        self.assertEqual(self.c.stats()["songs"], str(5 + 400))

    def test_damaged_database_is_moved_aside_and_rebuilt(self):
        folder = os.path.join(self.daemon.data, "Orvane Corporation", "Quelda")
        os.makedirs(folder)
        with open(os.path.join(folder, "library.db"), "wb") as f:
            f.write(b"\0garbage" * 2000)
        self.start()
        self.assertIn("moved aside", self.daemon.text())
        self.assertTrue(any(n.startswith("library.db.broken-") for n in os.listdir(folder)))
        self.assertEqual(self.c.stats()["songs"], "5")


if __name__ == "__main__":
    unittest.main(verbosity=2)
