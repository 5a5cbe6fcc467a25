<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CVeltoDlg</name>
    <message>
        <source>Add folder...</source>
        <translation>Add folder...</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>Add folder</translation>
    </message>
    <message>
        <source>playlist (*.ppl *.m3u *.m3u8)</source>
        <translation>playlist (*.ppl *.m3u *.m3u8)</translation>
    </message>
    <message>
        <source>M3U playlist (*.m3u8 *.m3u)</source>
        <translation>M3U playlist (*.m3u8 *.m3u)</translation>
    </message>
    <message>
        <source>M3U playlist, UTF-8 (*.m3u8)</source>
        <translation>M3U playlist, UTF-8 (*.m3u8)</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Playing</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>Open audio CD...</source>
        <translation>Open audio CD...</translation>
    </message>
    <message>
        <source>Add file...</source>
        <translation>Add file...</translation>
    </message>
    <message>
        <source>Remove files</source>
        <translation>Remove files</translation>
    </message>
    <message>
        <source>New playlist</source>
        <translation>New playlist</translation>
    </message>
    <message>
        <source>Load playlist...</source>
        <translation>Load playlist...</translation>
    </message>
    <message>
        <source>Save playlist...</source>
        <translation>Save playlist...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Playback</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Shuffle (playlist)</source>
        <translation>Shuffle (playlist)</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Repeat (playlist)</source>
        <translation>Repeat (playlist)</translation>
    </message>
    <message>
        <source>Repeat (title)</source>
        <translation>Repeat (title)</translation>
    </message>
    <message>
        <source>Configure</source>
        <translation>Configure</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>Preferences...</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>About Quelda ...</source>
        <translation>About Quelda ...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>All Music File (*.wav;*.mp3;*.DFF;*.DSF;*.AIFF;*.AIF;*.M4A;*.FLAC;)</source>
        <translation>All Music File (*.wav;*.mp3;*.DFF;*.DSF;*.AIFF;*.AIF;*.M4A;*.FLAC;)</translation>
    </message>
    <message>
        <source>WAVE File (*.wav;)</source>
        <translation>WAVE File (*.wav;)</translation>
    </message>
    <message>
        <source>MP3 File (*.mp3;)</source>
        <translation>MP3 File (*.mp3;)</translation>
    </message>
    <message>
        <source>DFF (*.DFF;)</source>
        <translation>DFF (*.DFF;)</translation>
    </message>
    <message>
        <source>DSF (*.DSF;)</source>
        <translation>DSF (*.DSF;)</translation>
    </message>
    <message>
        <source>AIFF,AIF (*.AIFF;*.AIF;)</source>
        <translation>AIFF,AIF (*.AIFF;*.AIF;)</translation>
    </message>
    <message>
        <source>M4A (*.M4A;)</source>
        <translation>M4A (*.M4A;)</translation>
    </message>
    <message>
        <source>FLAC (*.FLAC;)</source>
        <translation>FLAC (*.FLAC;)</translation>
    </message>
    <message>
        <source>Other audio</source>
        <translation>Other audio</translation>
    </message>
    <message>
        <source>Cue sheet (*.cue;)</source>
        <translation>Cue sheet (*.cue;)</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Add file</source>
        <translation>Add file</translation>
    </message>
    <message>
        <source>Load playlist</source>
        <translation>Load playlist</translation>
    </message>
    <message>
        <source>playlist (*.ppl)</source>
        <translation>playlist (*.ppl)</translation>
    </message>
    <message>
        <source>Save playlist</source>
        <translation>Save playlist</translation>
    </message>
    <message>
        <source>Playlist has been changed. Do you want to save?</source>
        <translation>Playlist has been changed. Do you want to save?</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Filter (Ctrl+F)</source>
        <translation>Filter (Ctrl+F)</translation>
    </message>
    <message>
        <source>Play selected</source>
        <translation>Play selected</translation>
    </message>
    <message>
        <source>Back 5 seconds</source>
        <translation>Back 5 seconds</translation>
    </message>
    <message>
        <source>Forward 5 seconds</source>
        <translation>Forward 5 seconds</translation>
    </message>
    <message>
        <source>Filter the playlist...</source>
        <translation>Filter the playlist...</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Repeat: off</source>
        <translation>Repeat: off</translation>
    </message>
    <message>
        <source>Repeat: the playlist</source>
        <translation>Repeat: the playlist</translation>
    </message>
    <message>
        <source>Repeat: this title</source>
        <translation>Repeat: this title</translation>
    </message>
    <message>
        <source>Shuffle: on</source>
        <translation>Shuffle: on</translation>
    </message>
    <message>
        <source>Shuffle: off</source>
        <translation>Shuffle: off</translation>
    </message>
    <message>
        <source>%1 channels, period %2 frames</source>
        <translation>%1 channels, period %2 frames</translation>
    </message>
    <message>
        <source>, buffer %1 frames</source>
        <translation>, buffer %1 frames</translation>
    </message>
    <message>
        <source>1 track, %1</source>
        <translation>1 track, %1</translation>
    </message>
    <message>
        <source>%1 tracks, %2</source>
        <translation>%1 tracks, %2</translation>
    </message>
    <message>
        <source>%1 does not fit in the memory Expand to RAM may use (%2 MB, set in Configure &gt; Preferences): it plays streamed from the file instead.</source>
        <translation>%1 does not fit in the memory Expand to RAM may use (%2 MB, set in Configure &gt; Preferences): it plays streamed from the file instead.</translation>
    </message>
    <message>
        <source>DSD over PCM</source>
        <translation>DSD over PCM</translation>
    </message>
    <message>
        <source>Does %1 take DoP (DSD over PCM)? A converter that does not plays it as loud noise.</source>
        <translation>Does %1 take DoP (DSD over PCM)? A converter that does not plays it as loud noise.</translation>
    </message>
    <message>
        <source>Yes, it takes DoP</source>
        <translation>Yes, it takes DoP</translation>
    </message>
    <message>
        <source>Convert to PCM</source>
        <translation>Convert to PCM</translation>
    </message>
    <message>
        <source>Volume %1 dB (the converter&apos;s own control)</source>
        <translation>Volume %1 dB (the converter&apos;s own control)</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>Volume up</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>Volume down</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Keyboard shortcuts</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>Play or pause</translation>
    </message>
    <message>
        <source>Play the selected entry</source>
        <translation>Play the selected entry</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Media keys play, pause, stop, skip and change the volume where the desktop passes them to the window.</source>
        <translation>Media keys play, pause, stop, skip and change the volume where the desktop passes them to the window.</translation>
    </message>
    <message>
        <source>The [Server] settings in %1 cannot be used: %2</source>
        <translation>The [Server] settings in %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>Other programs cannot control Quelda: %1. Change Port in the [Server] section of %2, or end the other program.</source>
        <translation>Other programs cannot control Quelda: %1. Change Port in the [Server] section of %2, or end the other program.</translation>
    </message>
    <message>
        <source>Control from other programs</source>
        <translation>Control from other programs</translation>
    </message>
</context>
<context>
    <name>ErrorTable</name>
    <message>
        <source>Cannot open</source>
        <translation>Cannot open</translation>
    </message>
    <message>
        <source>Playlist entry skipped</source>
        <translation>Playlist entry skipped</translation>
    </message>
    <message>
        <source>Can&apos;t save</source>
        <translation>Can&apos;t save</translation>
    </message>
    <message>
        <source>General error</source>
        <translation>General error</translation>
    </message>
    <message>
        <source>Not playable</source>
        <translation>Not playable</translation>
    </message>
    <message>
        <source>Insufficient memory</source>
        <translation>Insufficient memory</translation>
    </message>
    <message>
        <source>Decode error</source>
        <translation>Decode error</translation>
    </message>
    <message>
        <source>Playback error</source>
        <translation>Playback error</translation>
    </message>
    <message>
        <source>5.6MHz not supported.</source>
        <translation>5.6MHz not supported.</translation>
    </message>
    <message>
        <source>11.2MHz not supported.</source>
        <translation>11.2MHz not supported.</translation>
    </message>
    <message>
        <source>The device has fewer outputs than the file has channels.</source>
        <translation>The device has fewer outputs than the file has channels.</translation>
    </message>
    <message>
        <source>No output device has been selected.</source>
        <translation>No output device has been selected.</translation>
    </message>
    <message>
        <source>Device disconnected.</source>
        <translation>Device disconnected.</translation>
    </message>
    <message>
        <source>en</source>
        <comment>language code of the error reasons</comment>
        <translation>en</translation>
    </message>
    <message>
        <source>%1: %2 (error code = %3)</source>
        <translation>%1: %2 (error code = %3)</translation>
    </message>
    <message>
        <source>%1: %2 — %3 (error code = %4)</source>
        <translation>%1: %2 — %3 (error code = %4)</translation>
    </message>
    <message>
        <source>The chosen output device is not connected.</source>
        <translation>The chosen output device is not connected.</translation>
    </message>
</context>
<context>
    <name>ui::AboutDlg</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>About Quelda</source>
        <translation>About Quelda</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Plugin name</source>
        <translation>Plugin name</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Extension</translation>
    </message>
    <message>
        <source>License: %1</source>
        <translation>License: %1</translation>
    </message>
</context>
<context>
    <name>ui::DropableListCtrl</name>
    <message>
        <source>Drop music files or folders here,
or choose File &gt; Open or File &gt; Add folder.</source>
        <translation>Drop music files or folders here,
or choose File &gt; Open or File &gt; Add folder.</translation>
    </message>
    <message>
        <source>No entry matches the filter.</source>
        <translation>No entry matches the filter.</translation>
    </message>
</context>
<context>
    <name>ui::ErrorDlg</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Quelda Error</source>
        <translation>Quelda Error</translation>
    </message>
</context>
<context>
    <name>ui::OpenCDDlg</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Open audio CD</source>
        <translation>Open audio CD</translation>
    </message>
    <message>
        <source>Found CD drives</source>
        <translation>Found CD drives</translation>
    </message>
    <message>
        <source>No CD drive was found.</source>
        <translation>No CD drive was found.</translation>
    </message>
</context>
<context>
    <name>ui::PreferencesDlg</name>
    <message>
        <source>DSD over PCM</source>
        <translation>DSD over PCM</translation>
    </message>
    <message>
        <source>DSD Native</source>
        <translation>DSD Native</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Expand to RAM (Needs More Memory)</source>
        <translation>Expand to RAM (Needs More Memory)</translation>
    </message>
    <message>
        <source>Trim encoder delay and padding</source>
        <translation>Trim encoder delay and padding</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Decode Mode</source>
        <translation>Decode Mode</translation>
    </message>
    <message>
        <source>Audio Data Handling</source>
        <translation>Audio Data Handling</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Playing now: changes apply from the next track, or after Stop.</source>
        <translation>Playing now: changes apply from the next track, or after Stop.</translation>
    </message>
    <message>
        <source>PCM</source>
        <translation>PCM</translation>
    </message>
    <message>
        <source>Resample when the device lacks the rate</source>
        <translation>Resample when the device lacks the rate</translation>
    </message>
    <message>
        <source>Allow control from other programs (MPD protocol)</source>
        <translation>Allow control from other programs (MPD protocol)</translation>
    </message>
    <message>
        <source>MPD clients on this computer can play, pause and edit the playlist; the [Server] section of config.ini sets the port, address and passwords</source>
        <translation>MPD clients on this computer can play, pause and edit the playlist; the [Server] section of config.ini sets the port, address and passwords</translation>
    </message>
</context>
<context>
    <name>ui::PropertiesDlg</name>
    <message>
        <source>Properties</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Filename</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Sample rate</source>
        <translation>Sample rate</translation>
    </message>
    <message>
        <source>Bits</source>
        <translation>Bits</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Album artist</source>
        <translation>Album artist</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>Disc</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Composer</translation>
    </message>
    <message>
        <source> (float)</source>
        <translation> (float)</translation>
    </message>
    <message>
        <source> bytes</source>
        <translation> bytes</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ui::RamModeDlg</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>RAM Mode</source>
        <translation>RAM Mode</translation>
    </message>
</context>
</TS>
