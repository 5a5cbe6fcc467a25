<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>CVeltoDlg</name>
    <message>
        <source>Add folder...</source>
        <translation>フォルダの追加...</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>フォルダの追加</translation>
    </message>
    <message>
        <source>playlist (*.ppl *.m3u *.m3u8)</source>
        <translation>プレイリスト (*.ppl *.m3u *.m3u8)</translation>
    </message>
    <message>
        <source>M3U playlist (*.m3u8 *.m3u)</source>
        <translation>M3U プレイリスト (*.m3u8 *.m3u)</translation>
    </message>
    <message>
        <source>M3U playlist, UTF-8 (*.m3u8)</source>
        <translation>M3U プレイリスト、UTF-8 (*.m3u8)</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>再生中</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>アーティスト</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>開く...</translation>
    </message>
    <message>
        <source>Open audio CD...</source>
        <translation>オーディオ CD を開く...</translation>
    </message>
    <message>
        <source>Add file...</source>
        <translation>ファイルの追加...</translation>
    </message>
    <message>
        <source>Remove files</source>
        <translation>ファイルの削除</translation>
    </message>
    <message>
        <source>New playlist</source>
        <translation>新規プレイリスト</translation>
    </message>
    <message>
        <source>Load playlist...</source>
        <translation>プレイリストの読み込み...</translation>
    </message>
    <message>
        <source>Save playlist...</source>
        <translation>プレイリストの保存...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>再生</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>再生</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>前へ</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Shuffle (playlist)</source>
        <translation>シャッフル (プレイリスト)</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>再生順</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>標準</translation>
    </message>
    <message>
        <source>Repeat (playlist)</source>
        <translation>リピート (プレイリスト)</translation>
    </message>
    <message>
        <source>Repeat (title)</source>
        <translation>リピート (1 曲)</translation>
    </message>
    <message>
        <source>Configure</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>環境設定...</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>About Quelda ...</source>
        <translation>Quelda について ...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>プロパティ</translation>
    </message>
    <message>
        <source>All Music File (*.wav;*.mp3;*.DFF;*.DSF;*.AIFF;*.AIF;*.M4A;*.FLAC;)</source>
        <translation>すべての音楽ファイル (*.wav;*.mp3;*.DFF;*.DSF;*.AIFF;*.AIF;*.M4A;*.FLAC;)</translation>
    </message>
    <message>
        <source>WAVE File (*.wav;)</source>
        <translation>WAVE ファイル (*.wav;)</translation>
    </message>
    <message>
        <source>MP3 File (*.mp3;)</source>
        <translation>MP3 ファイル (*.mp3;)</translation>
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
        <translation>その他のオーディオ</translation>
    </message>
    <message>
        <source>Cue sheet (*.cue;)</source>
        <translation>キューシート (*.CUE;)</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Add file</source>
        <translation>ファイルの追加</translation>
    </message>
    <message>
        <source>Load playlist</source>
        <translation>プレイリストの読み込み</translation>
    </message>
    <message>
        <source>playlist (*.ppl)</source>
        <translation>プレイリスト (*.ppl)</translation>
    </message>
    <message>
        <source>Save playlist</source>
        <translation>プレイリストの保存</translation>
    </message>
    <message>
        <source>Playlist has been changed. Do you want to save?</source>
        <translation>プレイリストが変更されています。保存しますか?</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>アルバム</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>トラック</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>フォーマット</translation>
    </message>
    <message>
        <source>Filter (Ctrl+F)</source>
        <translation>絞り込み (Ctrl+F)</translation>
    </message>
    <message>
        <source>Play selected</source>
        <translation>選択した曲を再生</translation>
    </message>
    <message>
        <source>Back 5 seconds</source>
        <translation>5 秒戻る</translation>
    </message>
    <message>
        <source>Forward 5 seconds</source>
        <translation>5 秒進む</translation>
    </message>
    <message>
        <source>Filter the playlist...</source>
        <translation>プレイリストを絞り込む...</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>一時停止中</translation>
    </message>
    <message>
        <source>Repeat: off</source>
        <translation>リピート: オフ</translation>
    </message>
    <message>
        <source>Repeat: the playlist</source>
        <translation>リピート: プレイリスト</translation>
    </message>
    <message>
        <source>Repeat: this title</source>
        <translation>リピート: この曲</translation>
    </message>
    <message>
        <source>Shuffle: on</source>
        <translation>シャッフル: オン</translation>
    </message>
    <message>
        <source>Shuffle: off</source>
        <translation>シャッフル: オフ</translation>
    </message>
    <message>
        <source>%1 channels, period %2 frames</source>
        <translation>%1 チャンネル、周期 %2 フレーム</translation>
    </message>
    <message>
        <source>, buffer %1 frames</source>
        <translation>、バッファ %1 フレーム</translation>
    </message>
    <message>
        <source>1 track, %1</source>
        <translation>1 曲、%1</translation>
    </message>
    <message>
        <source>%1 tracks, %2</source>
        <translation>%1 曲、%2</translation>
    </message>
    <message>
        <source>%1 does not fit in the memory Expand to RAM may use (%2 MB, set in Configure &gt; Preferences): it plays streamed from the file instead.</source>
        <translation>%1 は RAM 展開が使えるメモリ (%2 MB、設定 &gt; 環境設定で変更) に収まりません: 代わりにファイルから読みながら再生します。</translation>
    </message>
    <message>
        <source>DSD over PCM</source>
        <translation>DSD over PCM</translation>
    </message>
    <message>
        <source>Does %1 take DoP (DSD over PCM)? A converter that does not plays it as loud noise.</source>
        <translation>%1 は DoP (DSD over PCM) に対応していますか? 対応していないコンバーターでは大きなノイズとして再生されます。</translation>
    </message>
    <message>
        <source>Yes, it takes DoP</source>
        <translation>はい、DoP に対応しています</translation>
    </message>
    <message>
        <source>Convert to PCM</source>
        <translation>PCM に変換する</translation>
    </message>
    <message>
        <source>Volume %1 dB (the converter&apos;s own control)</source>
        <translation>音量 %1 dB (コンバーター自身の調整)</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>音量を上げる</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>音量を下げる</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>キーボードショートカット</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>再生 / 一時停止</translation>
    </message>
    <message>
        <source>Play the selected entry</source>
        <translation>選択した曲を再生</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>すべて選択</translation>
    </message>
    <message>
        <source>Media keys play, pause, stop, skip and change the volume where the desktop passes them to the window.</source>
        <translation>デスクトップがウィンドウに渡す場合、メディアキーで再生、一時停止、停止、曲送りと音量の変更ができます。</translation>
    </message>
    <message>
        <source>The [Server] settings in %1 cannot be used: %2</source>
        <translation>%1 の [Server] の設定を使えません: %2</translation>
    </message>
    <message>
        <source>Other programs cannot control Quelda: %1. Change Port in the [Server] section of %2, or end the other program.</source>
        <translation>他のプログラムから Quelda を操作できません: %1。%2 の [Server] セクションの Port を変更するか、他のプログラムを終了してください。</translation>
    </message>
    <message>
        <source>Control from other programs</source>
        <translation>他のプログラムからの操作</translation>
    </message>
</context>
<context>
    <name>ErrorTable</name>
    <message>
        <source>Cannot open</source>
        <translation>開けません</translation>
    </message>
    <message>
        <source>Playlist entry skipped</source>
        <translation>プレイリストの項目を読み飛ばしました</translation>
    </message>
    <message>
        <source>Can&apos;t save</source>
        <translation>保存できません</translation>
    </message>
    <message>
        <source>General error</source>
        <translation>一般エラー</translation>
    </message>
    <message>
        <source>Not playable</source>
        <translation>再生できません</translation>
    </message>
    <message>
        <source>Insufficient memory</source>
        <translation>メモリが不足しています</translation>
    </message>
    <message>
        <source>Decode error</source>
        <translation>デコードエラー</translation>
    </message>
    <message>
        <source>Playback error</source>
        <translation>再生エラー</translation>
    </message>
    <message>
        <source>5.6MHz not supported.</source>
        <translation>5.6MHz には対応していません。</translation>
    </message>
    <message>
        <source>11.2MHz not supported.</source>
        <translation>11.2MHz には対応していません。</translation>
    </message>
    <message>
        <source>The device has fewer outputs than the file has channels.</source>
        <translation>デバイスの出力数が、ファイルのチャンネル数より少ないため再生できません。</translation>
    </message>
    <message>
        <source>No output device has been selected.</source>
        <translation>出力デバイスが選択されていません。</translation>
    </message>
    <message>
        <source>Device disconnected.</source>
        <translation>デバイスが切断されました。</translation>
    </message>
    <message>
        <source>en</source>
        <comment>language code of the error reasons</comment>
        <translation>ja</translation>
    </message>
    <message>
        <source>%1: %2 (error code = %3)</source>
        <translation>%1: %2 (エラーコード = %3)</translation>
    </message>
    <message>
        <source>%1: %2 — %3 (error code = %4)</source>
        <translation>%1: %2 — %3 (エラーコード = %4)</translation>
    </message>
    <message>
        <source>The chosen output device is not connected.</source>
        <translation>選択した出力デバイスが接続されていません。</translation>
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
        <translation>Quelda について</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
    <message>
        <source>Plugin name</source>
        <translation>プラグイン名</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>拡張子</translation>
    </message>
    <message>
        <source>License: %1</source>
        <translation>ライセンス: %1</translation>
    </message>
</context>
<context>
    <name>ui::DropableListCtrl</name>
    <message>
        <source>Drop music files or folders here,
or choose File &gt; Open or File &gt; Add folder.</source>
        <translation>ここに音楽ファイルやフォルダをドロップするか、
ファイル &gt; 開く または ファイル &gt; フォルダの追加 を選んでください。</translation>
    </message>
    <message>
        <source>No entry matches the filter.</source>
        <translation>フィルターに一致する項目はありません。</translation>
    </message>
</context>
<context>
    <name>ui::ErrorDlg</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Quelda Error</source>
        <translation>Quelda エラー</translation>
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
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Open audio CD</source>
        <translation>オーディオ CD を開く</translation>
    </message>
    <message>
        <source>Found CD drives</source>
        <translation>見つかった CD ドライブ</translation>
    </message>
    <message>
        <source>No CD drive was found.</source>
        <translation>CD ドライブが見つかりません。</translation>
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
        <translation>DSD ネイティブ</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>通常</translation>
    </message>
    <message>
        <source>Expand to RAM (Needs More Memory)</source>
        <translation>RAM に展開 (多くのメモリが必要)</translation>
    </message>
    <message>
        <source>Trim encoder delay and padding</source>
        <translation>エンコーダーの遅延とパディングを除去</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>環境設定</translation>
    </message>
    <message>
        <source>Decode Mode</source>
        <translation>デコードモード</translation>
    </message>
    <message>
        <source>Audio Data Handling</source>
        <translation>オーディオデータの扱い</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>デバイス</translation>
    </message>
    <message>
        <source>Playing now: changes apply from the next track, or after Stop.</source>
        <translation>再生中です: 変更は次の曲から、または停止後に反映されます。</translation>
    </message>
    <message>
        <source>PCM</source>
        <translation>PCM</translation>
    </message>
    <message>
        <source>Resample when the device lacks the rate</source>
        <translation>デバイスが対応しないサンプリング周波数はリサンプリングする</translation>
    </message>
    <message>
        <source>Allow control from other programs (MPD protocol)</source>
        <translation>他のプログラムからの操作を許可する (MPD プロトコル)</translation>
    </message>
    <message>
        <source>MPD clients on this computer can play, pause and edit the playlist; the [Server] section of config.ini sets the port, address and passwords</source>
        <translation>このコンピューターの MPD クライアントから再生、一時停止、プレイリストの編集ができます。ポート、アドレス、パスワードは config.ini の [Server] セクションで設定します</translation>
    </message>
</context>
<context>
    <name>ui::PropertiesDlg</name>
    <message>
        <source>Properties</source>
        <translation>プロパティ</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>アーティスト</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>パス</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>フォーマット</translation>
    </message>
    <message>
        <source>Sample rate</source>
        <translation>サンプリングレート</translation>
    </message>
    <message>
        <source>Bits</source>
        <translation>ビット数</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>チャンネル数</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>長さ</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>アルバム</translation>
    </message>
    <message>
        <source>Album artist</source>
        <translation>アルバムアーティスト</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>トラック番号</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>ディスク番号</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>ジャンル</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>作曲者</translation>
    </message>
    <message>
        <source> (float)</source>
        <translation>（浮動小数点）</translation>
    </message>
    <message>
        <source> bytes</source>
        <translation> バイト</translation>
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
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>RAM Mode</source>
        <translation>RAM モード</translation>
    </message>
</context>
</TS>
