#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Stored playlists of quelda-daemon through real MPD clients (mpc and
# python3-mpd): save, list, load, edit, rename and remove the .m3u8 files
# of the playlist folder, refused names, idle stored_playlist.
import os
import shutil
import sys
import tempfile
import unittest

import mpd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpd_clients_test import exchange, make_music  # noqa: E402
from mpd_library_test import LibraryDaemonTest  # noqa: E402


class PlaylistTest(LibraryDaemonTest):
    def fill(self, music):
        make_music(music)

    def setUp(self):
        super().setUp()
        self.folder = os.path.join(self.daemon.data, "Orvane Corporation", "Quelda", "playlists")

    def mpc(self, *args, ok=True):
        r = self.daemon.mpc(*args)
        self.assertEqual(r.returncode == 0, ok, (args, r.stdout, r.stderr))
        return r.stdout.splitlines() if ok else r.stderr

    def entries(self, name, folder=None):
        """The paths a playlist file holds, in order."""
        with open(os.path.join(folder or self.folder, name + ".m3u8"), encoding="utf-8") as f:
            return [line for line in f.read().splitlines() if line and not line.startswith("#")]

    def queue(self, *files):
        self.c.clear()
        for f in files:
            self.c.add("album/" + f)

    def assertAck(self, code, call, *args):
        with self.assertRaises(mpd.CommandError, msg=(call, args)) as e:
            getattr(self.c, call)(*args)
        self.assertIn("[%d@0]" % code, str(e.exception))


class SaveLoadWithMpc(PlaylistTest):
    def test_save_list_load_and_remove(self):
        self.start()
        # Nothing is made before the first save.
        self.assertEqual(self.mpc("lsplaylists"), [])
        self.assertFalse(os.path.exists(self.folder))
        self.queue("a.wav", "c.flac")
        self.mpc("save", "Mix ü")
        # Under the music folder, entries are kept relative to it.
        self.assertEqual(self.entries("Mix ü"), ["album/a.wav", "album/c.flac"])
        self.assertEqual(self.mpc("lsplaylists"), ["Mix ü"])
        self.assertEqual(self.mpc("-f", "%file%", "playlist", "Mix ü"), ["album/a.wav", "album/c.flac"])
        # A second save of the same name is refused and leaves the list as it was.
        self.queue("b.wav")
        self.assertIn("exists", self.mpc("save", "Mix ü", ok=False))
        self.assertEqual(self.entries("Mix ü"), ["album/a.wav", "album/c.flac"])
        self.mpc("load", "Mix ü")
        self.assertEqual(self.mpc("-f", "%file%", "playlist"), ["album/b.wav", "album/a.wav", "album/c.flac"])
        self.mpc("rm", "Mix ü")
        self.assertEqual(self.mpc("lsplaylists"), [])
        self.assertIn("No such playlist", self.mpc("load", "Mix ü", ok=False))
        self.assertIn("No such playlist", self.mpc("rm", "Mix ü", ok=False))


class EditWithPythonMpd(PlaylistTest):
    def test_rename_add_delete_clear_and_load_a_range(self):
        self.start()
        self.queue("a.wav", "c.flac")
        self.c.save("one")
        self.c.save("other")
        self.c.rename("one", "two")
        self.assertEqual([p["playlist"] for p in self.c.listplaylists()], ["other", "two"])
        self.assertAck(56, "rename", "two", "other")
        self.assertAck(50, "rename", "one", "three")
        self.c.playlistadd("two", "album/d.wav")
        self.c.playlistadd("two", "album/b.wav", 0)
        self.assertEqual(self.c.listplaylist("two"), ["album/b.wav", "album/a.wav", "album/c.flac", "album/d.wav"])
        # A folder adds the songs the library has under it.
        self.c.playlistadd("new", "album")
        self.assertEqual(self.entries("new"), ["album/a.wav", "album/b.wav", "album/c.flac", "album/d.wav"])
        self.c.playlistdelete("two", 1)
        self.assertEqual(self.entries("two"), ["album/b.wav", "album/c.flac", "album/d.wav"])
        self.c.playlistmove("two", 0, 2)
        self.assertEqual(self.entries("two"), ["album/c.flac", "album/d.wav", "album/b.wav"])
        self.c.playlistmove("two", 2, 0)
        self.assertAck(2, "playlistmove", "two", 0, 3)
        self.assertAck(2, "playlistdelete", "two", 3)
        self.assertAck(50, "playlistdelete", "none", 0)
        self.assertAck(50, "playlistadd", "two", "album/missing.wav")
        self.assertAck(2, "playlistadd", "two", "album/a.wav", 9)
        self.assertAck(4, "playlistadd", "two", "../outside.wav")
        self.assertEqual(self.entries("two"), ["album/b.wav", "album/c.flac", "album/d.wav"])
        info = self.c.listplaylistinfo("two")
        self.assertEqual([(s["file"], s["time"]) for s in info],
                         [("album/b.wav", "2"), ("album/c.flac", "2"), ("album/d.wav", "1")])
        self.c.clear()
        self.c.load("two", "1:3")
        self.c.load("two", "0:1", 1)
        self.assertEqual([s["file"] for s in self.c.playlistinfo()], ["album/c.flac", "album/b.wav", "album/d.wav"])
        self.c.playlistclear("two")
        self.assertEqual(self.c.listplaylist("two"), [])
        self.assertAck(50, "listplaylist", "gone")

    def test_refused_names_touch_nothing(self):
        self.start()
        self.queue("a.wav")
        for name in ("a/b", ".hidden", "..", "../../escape", ""):
            for call, args in (("save", (name,)), ("rm", (name,)), ("load", (name,)), ("listplaylist", (name,)),
                               ("playlistadd", (name, "album/a.wav")), ("playlistclear", (name,)),
                               ("rename", ("x", name))):
                self.assertAck(2, call, *args)
        self.assertAck(2, "save", "ok", "sideways")
        self.assertFalse(os.path.exists(self.folder))
        self.assertEqual(sorted(os.listdir(self.daemon.data)), ["Orvane Corporation"])

    def test_a_list_with_lines_we_cannot_read_is_not_rewritten(self):
        self.start()
        os.makedirs(self.folder)
        text = "#EXTM3U\nhttp://radio.example/stream\nalbum/a.wav\n"
        with open(os.path.join(self.folder, "radio.m3u8"), "w") as f:
            f.write(text)
        self.assertEqual(self.c.listplaylist("radio"), ["album/a.wav"])
        self.assertAck(52, "playlistadd", "radio", "album/b.wav")
        self.assertAck(52, "playlistdelete", "radio", 0)
        with open(os.path.join(self.folder, "radio.m3u8")) as f:
            self.assertEqual(f.read(), text)

    def test_idle_stored_playlist_on_every_change(self):
        self.start()
        self.assertTrue({"listplaylists", "save", "rename", "playlistdelete"} <= set(self.c.commands()))
        waiting = self.daemon.raw()
        self.queue("a.wav")
        for action in (lambda: self.c.save("x"), lambda: self.c.playlistadd("x", "album/b.wav"),
                       lambda: self.c.playlistdelete("x", 0), lambda: self.c.rename("x", "y"),
                       lambda: self.c.playlistclear("y"), lambda: self.c.save("y", "append"),
                       lambda: self.c.rm("y")):
            action()
            self.assertEqual(exchange(waiting, "idle stored_playlist\n"), "changed: stored_playlist\nOK\n")
        # A refused change is no change.
        self.assertAck(50, "rm", "y")
        waiting.sendall(b"idle stored_playlist\n")
        self.assertEqual(exchange(waiting, "noidle\n"), "OK\n")
        waiting.close()


class FoldersFromConfig(PlaylistTest):
    def setUp(self):
        self.lists = tempfile.mkdtemp(prefix="quelda-lists-")
        self.server = "\n[Library]\nFolders = %s;%s\nPlaylistFolder = %s\n" % (
            os.path.join(self.lists, "music"), os.path.join(self.lists, "second"), os.path.join(self.lists, "from-config"))
        super().setUp()
        # Started without --music-folder, the daemon serves the first of the library's folders.
        os.rename(self.music, os.path.join(self.lists, "music"))
        self.daemon.music = None

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.lists, ignore_errors=True)

    def test_config_folders_and_the_option_over_them(self):
        self.start()
        self.assertEqual([e["file"] for e in self.c.lsinfo("album")],
                         ["album/a.wav", "album/b.wav", "album/c.flac", "album/d.wav"])
        self.queue("a.wav")
        self.c.save("kept")
        self.assertEqual(self.entries("kept", os.path.join(self.lists, "from-config")), ["album/a.wav"])
        self.c.disconnect()
        self.c = None
        self.assertEqual(self.daemon.stop(), 0, self.daemon.text())
        self.start(["--playlist-folder", os.path.join(self.lists, "from-option")])
        self.assertEqual(self.c.listplaylists(), [])
        self.queue("b.wav")
        self.c.save("kept")
        self.assertEqual(self.entries("kept", os.path.join(self.lists, "from-option")), ["album/b.wav"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
