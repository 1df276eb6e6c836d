// The driver's side of the whiteboard-application link: attachment, starting
// the application, and what the pipeline reports to it, by window message or
// as a frame of the TCP server.
#include "touch/app_link.h"

#include <QString>
#include <QStringList>
#include <cstring>

#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ms_clock.h"
#include "foundation/platform_services.h"
#include "platform/app_window_link.h"
#include "platform/process_launcher.h"
#include "touch/connect_pool.h"
#include "touch/cursor_data.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"
#include "touch/pub_com_class.h"
#include "touch/screen_geometry.h"
#include "touch/socket_server.h"

// Carries pen, button, state and connection events from the touch pipeline to a separate
// whiteboard application, and starts that application when the configuration asks for it. Each
// public entry first checks the transport: with g_nUseSocketWithAPP set to 1 it queues byte frames
// through PutToSendBuffer, otherwise it posts or sends window messages to g_hAppWnd. The APP_
// functions choose the transport and the WinAPP_ functions build the window messages, with several
// APP_ functions handing the window case to their WinAPP_ partner. The globals below hold the
// link's shared state, such as the last special state, the last pen colour and the pen-down flags,
// so the order of calls across events matters. The KZR_ functions serve the partner edition, which
// tracks one main pen and reports the others separately.
std::atomic<long long> g_hAppWnd{0};
std::atomic<int> g_nAppRunning{0};
// Last special state reported to the application; the pen and special-state paths compare against
// it so that a repeated state is not reported twice.
int g_nAppState = APP_STATE_NORMAL;
std::atomic<int> g_nAppSensorSel{2};
std::atomic<int> g_nRoverMode{1};
std::atomic<int> g_nEnableTouch{1};
std::atomic<int> g_nSendMainPenToApp{0};
std::atomic<int> g_nAppPenCoordMode{0};
// Last whole preParm of a pen-colour request in window mode; -1 means none yet, so the first
// request always passes the duplicate check.
int g_nPreParm = -1;
// Last pen colour (preParm / 65536) framed in TCP mode; it starts at -1 so the first colour is
// always framed.
int g_nPreParm2 = -1;
std::atomic<int> g_nDualPenNoticeSent{0};
// Partner-edition contact flags: one for pen 1 and one shared by every other pen, each 1 while
// that pen is down.
int g_nKZRPen1Down = 0;
int g_nKZROtherDown = 0;
// The partner application's main pen, 1 or 2, written by KZR_SendMsgToApp only after a main-pen
// message goes to a live window.
int g_nKZRMainPen = 1;
std::atomic<int> g_gui_nPenMode{1};

namespace {

// Send blocks for at most this many milliseconds waiting for the application's reply, and the
// reply is then dropped.
constexpr int kSendTimeoutMs = 200;
// A card text longer than this is not a card's.
constexpr std::size_t kMaxNfcText = 1024;

bool TcpMode()
{
    // The transport switch that every entry point checks before choosing frames or window
    // messages.
    return g_nUseSocketWithAPP == 1;
}

bool AppWindowLive()
{
    return tavimo::platform::appWindowLink().isWindow(g_hAppWnd);
}

void Post(unsigned msg, std::int64_t wParam, std::int64_t lParam)
{
    // Queues the message and returns at once, with no wait for the application to handle it.
    tavimo::platform::appWindowLink().postMessage(g_hAppWnd, msg, wParam, lParam);
}

void Send(unsigned msg, std::int64_t wParam, std::int64_t lParam)
{
    std::int64_t reply = 0;
    // Unlike Post, this waits for the application (up to kSendTimeoutMs); it is used for the
    // eraser, rover and main-pen changes.
    tavimo::platform::appWindowLink().sendMessage(g_hAppWnd, msg, wParam, lParam, kSendTimeoutMs, &reply);
}

// A coordinate as two bytes, high first: high = v / 256 (toward zero).
void PutCoord(unsigned char *at, int v)
{
    // Integer division truncates toward zero, so v = 300 gives bytes 1 and 44, while v = -1 gives
    // hi = 0 and a low byte of 255.
    const int hi = v / 256;
    at[0] = static_cast<unsigned char>(hi & 0xFF);
    at[1] = static_cast<unsigned char>((v - hi * 256) & 0xFF);
}

void Frame(std::initializer_list<unsigned char> bytes)
{
    // The list goes out exactly as given; in each caller here its second byte equals the number of
    // bytes in the list (0x05 for five, 0x04 for four), which matches the length byte that
    // FrameWithPoint computes.
    PutToSendBuffer(bytes.begin(), static_cast<int>(bytes.size()));
}

void FrameWithPoint(unsigned char cmd, std::initializer_list<unsigned char> head, int x, int y, const int *p = nullptr)
{
    // The frame is start, length, command, head bytes, two 2-byte coordinates, an optional 2-byte
    // extra and end, so it needs 3 + head + 6 + 1 bytes at most; a two-byte head without an extra
    // gives a 10-byte frame.
    unsigned char f[MAX_FRAME_LEN];
    int n = 0;
    f[n++] = FRAME_START;
    f[n++] = 0; // length, below
    f[n++] = cmd;
    for (unsigned char b : head)
        f[n++] = b;
    PutCoord(f + n, x);
    PutCoord(f + n + 2, y);
    n += 4;
    if (p) {
        PutCoord(f + n, *p);
        n += 2;
    }
    f[n++] = FRAME_END;
    // The length byte is written last because it counts the whole frame, start and end bytes
    // included, which is only known once every part has been appended.
    f[1] = static_cast<unsigned char>(n);
    PutToSendBuffer(f, n);
}

// The application's program: PATH/appPath, under the driver's folder when
// the installation is portable.
QString AppProgram()
{
    // strnlen is bounded by the buffer's size, so a path that fills the buffer without a
    // terminating zero is still read only within the buffer.
    const QString path =
        QString::fromLocal8Bit(g_szAppPath, static_cast<int>(strnlen(g_szAppPath, sizeof(g_szAppPath))));
    // In portable mode the configured path is taken as relative to the driver's own folder;
    // otherwise it is used exactly as configured.
    if (g_nPortable == 1)
        return QString::fromLocal8Bit(g_szExeDir) + QLatin1Char('/') + path;
    return path;
}

bool AppPathEmpty()
{
    return g_szAppPath[0] == '\0';
}

// Starts the application with the words of a command as its arguments.
void ExecuteApp(const char *fn, const char *words)
{
    const QString program = AppProgram();
    // The command is split on spaces with empty parts dropped, so "drawing pen red" becomes three
    // separate arguments handed straight to the process rather than to a shell.
    const QStringList args = QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "execute: %s",
                  (program + QLatin1Char(' ') + args.join(QLatin1Char(' '))).toLocal8Bit().constData());
    tavimo::platform::processLauncher().startDetached(program, args);
}

bool FirstBoardScreenAtOrigin(int seq)
{
    // An unknown sequence number counts as being at the origin, which keeps the caller on its
    // first-screen branch (colour code c instead of c + 5 below).
    if (!IsValidSeq(seq))
        return true;
    const CConnectPool::ScreenArea a = g_cPool.AreaOf(seq);
    return IsMainScreenOrigin(a.startX, a.startY);
}

} // namespace

bool PartnerEdition()
{
    // Gates the KZR_ path; both switches must be set.
    return g_nManufacture == 10 && g_nSupportOEMSoftware == 1;
}

std::int64_t PackButton(int penID, int key, int pixY)
{
    // pixY is clamped to 0..9999 so it fits the last four decimal digits: penID 2, key 55 and pixY
    // 12345 give (2·1000 + 55)·10000 + 9999 = 20559999.
    const int y = pixY < 0 ? 0 : (pixY > 9999 ? 9999 : pixY);
    return (static_cast<std::int64_t>(penID) * 1000 + key) * 10000 + y;
}

int IsAppRuning()
{
    // In TCP mode the flag kept for the server is trusted as it stands; only window mode also
    // checks that the window still exists.
    if (TcpMode())
        return g_nAppRunning;
    if (g_nAppRunning == 1 && AppWindowLive())
        return 1;
    // When the application is found gone, the sensor selection goes back to its initial value of
    // 2.
    g_nAppSensorSel = 2;
    return 0;
}

void APP_PostPenMessage(std::int64_t wParam, std::int64_t lParam)
{
    Post(APP_MSG_PEN, wParam, lParam);
}

int APP_Start(int type)
{
    // Nothing is started without a configured path, when start mode 0 is set, or when OEM software
    // is in use; the function returns 0 in every case.
    if (AppPathEmpty() || g_nHowToStartApp == 0 || g_nSupportOEMSoftware == 1)
        return 0;
    const QString program = AppProgram();
    static const char *const kArgs[5] = {"-maxwhitepage", "-redpen", "-blackpen", "-bluepen", "-rubber"};
    QStringList args;
    // type 0..4 picks one option, so type 2 gives "-blackpen"; any other type starts the program
    // with no argument.
    if (type >= 0 && type < 5)
        args << QLatin1String(kArgs[type]);
    WriteDebugLog(LOG_PUB, "APP_Start", LOG_LEVEL_DETAIL, "fullpath[%s]",
                  (program + QLatin1Char(' ') + args.join(QLatin1Char(' '))).toLocal8Bit().constData());
    tavimo::platform::processLauncher().startDetached(program, args);
    WriteDebugLog(LOG_PUB, "APP_Start", LOG_LEVEL_DETAIL, "APP_Start(%d)！！！", type);
    return 0;
}

void NFCStartApp(const char *text)
{
    const char *fn = "NFCStartApp";
    // The attachment check comes before the text is validated, so it is taken and logged even for
    // a card text that is then refused.
    const bool attached = IsAppRunning();
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  IsAppRuning():%d", attached ? 1 : 0);
    // The text comes from a card anyone can hold to the reader: it travels
    // only as data, and only when it is plain text of a sane length.
    if (text == nullptr)
        return;
    // Scanning up to one byte past the limit tells an over-long text from one of exactly 1024
    // bytes: 1025 or more scanned bytes give n = 1025 and a refusal.
    const std::size_t n = strnlen(text, kMaxNfcText + 1);
    if (n == 0 || n > kMaxNfcText) {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "  card text refused: length");
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only C0 control bytes and DEL are refused; bytes of 0x80 and above pass, so non-ASCII
        // text in the local encoding is allowed.
        if (c < 0x20 || c == 0x7F) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "  card text refused: control character");
            return;
        }
    }
    const QString card = QString::fromLocal8Bit(text, static_cast<int>(n));
    if (attached) {
        QByteArray data = (QStringLiteral("-nfcstr ") + card).toLocal8Bit();
        // The copied block includes the terminating zero, so the receiver can read it as a C
        // string.
        const std::string bytes(data.constData(), static_cast<std::size_t>(data.size()) + 1); // with its zero
        tavimo::platform::appWindowLink().copyData(g_hAppWnd, 0, 0, bytes);
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  Send message to app, data:%s", data.constData());
        return;
    }
    if (AppPathEmpty())
        return;
    const QString program = AppProgram();
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  fullpath:[%s]",
                  (program + QStringLiteral(" -nfcstr \"") + card + QLatin1Char('"')).toLocal8Bit().constData());
    // Starting fresh, the card text is one separate argument after "-nfcstr", so spaces or quotes
    // in it do not split it; the quotes in the log line above are only for display.
    tavimo::platform::processLauncher().startDetached(program, {QStringLiteral("-nfcstr"), card});
}

void WinApp_ConnectedChanged(int connected)
{
    // With start mode 3 and no application attached, a new connection starts it and a
    // disconnection does nothing; nothing is reported in either case.
    if (g_nHowToStartApp == 3 && !IsAppRunning()) {
        if (connected == 1)
            APP_Start(0);
        return;
    }
    if (!IsAppRunning())
        return;
    WriteDebugLog(LOG_PUB, "WinApp_ConnectedChanged", LOG_LEVEL_DETAIL, "WinApp_ConnectedChanged(%d)", connected);
    // Plain builds post command 10 with the new state; OEM builds instead post the dual-pen
    // message with 2 for connected and 1 otherwise, and only to a live window.
    if (g_nSupportOEMSoftware == 0) {
        Post(APP_MSG_COMMAND, 10, connected);
    } else if (g_nSupportOEMSoftware == 1 && AppWindowLive()) {
        Post(APP_MSG_DUAL_PEN, connected == 1 ? 2 : 1, 0);
    }
}

// --- main pen ----------------------------------------------------------------

void APP_SwitchToPen(int seq, int absX, int absY)
{
    // With no work pen there is nothing to switch to, on either transport.
    if (!IsAppRunning() || g_nWorkPenID == 0)
        return;
    if (TcpMode()) {
        WriteDebugLog(LOG_PUB, "APP_SwitchToPen", LOG_LEVEL_DETAIL, "APP_SwitchToPen(penID=%d, AbsX=%d, AbsY=%d)",
                      g_nWorkPenID, absX, absY);
        // The TCP frame carries only the low byte of the work pen's ID; the position is logged and
        // not sent.
        Frame({FRAME_START, 0x05, 0x40, static_cast<unsigned char>(g_nWorkPenID & 0xFF), FRAME_END});
        return;
    }
    WinAPP_SwitchToPen(seq, g_nWorkPenID, absX, absY);
}

void WinAPP_SwitchToPen(int seq, int mtID, int absX, int absY)
{
    // No running check here; APP_SwitchToPen checks before calling, and absolute coordinates that
    // fail to convert end the call.
    if (PartnerEdition() || !IsValidSeq(seq))
        return;
    int x = 0, y = 0;
    if (!AbsToPixel(g_cPool.ConInfo[seq].comNo, absX, absY, &x, &y))
        return;
    WriteDebugLog(LOG_PUB, "WinAPP_SwitchToPen", LOG_LEVEL_DETAIL, "WinAPP_SwitchToPen(MTPenID=%d, rel_x=%d, rel_y=%d)",
                  mtID, x, y);
    // wParam puts the pen ID above bit 16 with command 12 below it: mtID 3 gives 3·65536 + 12 =
    // 196620; the same message is posted four times in a row.
    for (int i = 0; i < 4; ++i)
        Post(APP_MSG_COMMAND, (static_cast<std::int64_t>(mtID) << 16) + 12, PackXY(x, y));
}

// Same message as WinAPP_SwitchToPen, but x and y are already pixels and seq is unused, so this
// variant checks the running state itself.
void WinAPP_SwitchToPen_MT(int seq, int mtID, int x, int y)
{
    (void)seq;
    if (PartnerEdition() || !IsAppRunning())
        return;
    WriteDebugLog(LOG_PUB, "WinAPP_SwitchToPen_MT", LOG_LEVEL_DETAIL,
                  "WinAPP_SwitchToPen_MT(MTPenID=%d, rel_x=%d, rel_y=%d)", mtID, x, y);
    for (int i = 0; i < 4; ++i)
        Post(APP_MSG_COMMAND, (static_cast<std::int64_t>(mtID) << 16) + 12, PackXY(x, y));
}

// --- special states ------------------------------------------------------------

bool WinAPP_ProcessDualModePoint(int seq, int state, int penID, CALPOINT *out)
{
    (void)state;
    // On any failure it returns false and leaves *out untouched, so callers keep their own default
    // point (0, 0 in WinAPP_EnterSpecialStatus).
    if (!IsValidSeq(seq) || !IsValidPenID(penID) || out == nullptr)
        return false;
    const CALPOINT a = g_pPenPos[seq][penID];
    int x = 0, y = 0;
    if (!AbsToPixel(g_cPool.ConInfo[seq].comNo, a.x, a.y, &x, &y))
        return false;
    WriteDebugLog(LOG_PUB, "WinAPP_ProcessDualModePoint", LOG_LEVEL_DETAIL, "dual mode=%d, rel_x=%d, rel_y=%d",
                  g_nDualMode.load(), x, y);
    *out = {x, y};
    return true;
}

void APP_EnterSpecialStatus(int seq, int state, int preParm)
{
    if (!TcpMode()) {
        WinAPP_EnterSpecialStatus(seq, state, preParm);
        return;
    }
    // The pen colour sits in the upper part of preParm: preParm 131072 gives c = 2.
    const int c = preParm / 65536;
    if (!IsAppRunning()) {
        // With nothing attached, only a pen-colour request in start mode 1 acts, starting the
        // application with c as the APP_Start type; c outside 0..4 starts it with no option.
        if (state == APP_SPECIAL_PEN_COLOUR && g_nHowToStartApp == 1 && c != 0)
            APP_Start(c);
        return;
    }
    WriteDebugLog(LOG_PUB, "APP_EnterSpecialStatus", LOG_LEVEL_DETAIL, "APP_EnterSpecialStatus(%d, %d) preParm=%d", seq,
                  state, preParm);
    bool framed = true;
    switch (state) {
    case APP_SPECIAL_EM_WINDOW: Frame({FRAME_START, 0x04, 0x22, FRAME_END}); break;
    case APP_SPECIAL_ERASER_ON:
        g_nAppState = APP_STATE_ERASER;
        Frame({FRAME_START, 0x05, 0x21, 1, FRAME_END});
        break;
    case APP_SPECIAL_ERASER_OFF:
        // Eraser off and rover off are framed only when a special state is active, so a repeated
        // "off" sends nothing and skips the 20 ms pause.
        if ((framed = g_nAppState != APP_STATE_NORMAL)) {
            g_nAppState = APP_STATE_NORMAL;
            Frame({FRAME_START, 0x05, 0x21, 0, FRAME_END});
        }
        break;
    case APP_SPECIAL_ROVER_ON:
    case 14:
    case 15:
        // Rover on and states 14 and 15 store the state number itself and frame only when it
        // differs from the stored one; all three send the same frame.
        if ((framed = g_nAppState != state)) {
            g_nAppState = state;
            Frame({FRAME_START, 0x05, 0x20, 1, FRAME_END});
        }
        break;
    case APP_SPECIAL_ROVER_OFF:
        if ((framed = g_nAppState != APP_STATE_NORMAL)) {
            g_nAppState = APP_STATE_NORMAL;
            Frame({FRAME_START, 0x05, 0x20, 0, FRAME_END});
        }
        break;
    case APP_SPECIAL_PEN_COLOUR:
        // Colour frames go out only when c changes; the comparison is against c, not the whole
        // preParm that the window path compares.
        if ((framed = c != g_nPreParm2)) {
            g_nPreParm2 = c;
            Frame({FRAME_START, 0x05, 0x11, static_cast<unsigned char>(c & 0xFF), FRAME_END});
        }
        break;
    default: framed = false; break;
    }
    // The 20 ms pause follows only a frame that was actually queued.
    if (framed)
        SleepMs(20);
}

void WinAPP_EnterSpecialStatus(int seq, int state, int preParm)
{
    const char *fn = "WinAPP_EnterSpecialStatus";
    const int p = MT_FindPenByContact(g_nWorkPenID);
    const bool attached = IsAppRunning();
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL,
                  "WinAPP_EnterSpecialStatus(seqNo=%d, %d, %d) preParm=%d, penID=%d, APP=%d", seq, state, preParm,
                  preParm, p, attached ? 1 : 0);
    const int c = preParm / 65536;
    // Boards whose hot key is 13 or 14 act on nothing here but pen colours 1..4, which run the
    // application with a colour command; every other state is dropped.
    if (IsValidSeq(seq) && (g_cPool.HotInfo[seq].expressKey == 13 || g_cPool.HotInfo[seq].expressKey == 14)) {
        static const char *const kColour[5] = {nullptr, "drawing pen red", "drawing pen black", "drawing pen blue",
                                               "drawing eraser"};
        if (c >= 1 && c <= 4 && !AppPathEmpty())
            ExecuteApp(fn, kColour[c]);
        return;
    }
    CALPOINT px{0, 0};
    // Only states in this range get the work pen's pixel position; a failed conversion leaves px
    // at (0, 0).
    if (state >= APP_SPECIAL_EM_WINDOW && state <= APP_SPECIAL_ROVER_OFF)
        WinAPP_ProcessDualModePoint(seq, state, p, &px);
    // g_nAppState changes before the attachment check, so the stored state follows the request
    // even when no application hears of it.
    switch (state) {
    case APP_SPECIAL_ERASER_ON: g_nAppState = APP_STATE_ERASER; break;
    case APP_SPECIAL_ERASER_OFF: g_nAppState = APP_STATE_NORMAL; break;
    case APP_SPECIAL_ROVER_ON: g_nAppState = APP_STATE_ROVER; break;
    case APP_SPECIAL_ROVER_OFF: g_nAppState = APP_STATE_NORMAL; break;
    default: break;
    }
    int code = -1;
    if (state == APP_SPECIAL_PEN_COLOUR) {
        // Duplicates are judged on the whole preParm, so a repeated request with the same colour
        // but different lower bits is still posted.
        if (preParm == g_nPreParm)
            return;
        g_nPreParm = preParm;
        if (g_nHowToStartApp == 1 && !attached) {
            APP_Start(c);
            return;
        }
        code = 30;
        // The colour code is posted as c on the board whose screen area is at the main screen's
        // origin and as c + 5 otherwise: colour 2 on the second screen posts 7.
        Post(APP_MSG_COMMAND, code, FirstBoardScreenAtOrigin(seq) ? c : c + 5);
    } else {
        if (!attached)
            return;
        // States 14 and 15 carry the stored absolute pen position, while the others carry the
        // pixel point found above.
        const CALPOINT a = IsValidSeq(seq) && IsValidPenID(p) ? g_pPenPos[seq][p] : CALPOINT{0, 0};
        const std::int64_t xy = PackXY(px.x, px.y);
        switch (state) {
        case APP_SPECIAL_EM_WINDOW: Post(APP_MSG_COMMAND, code = 22, xy); break;
        // The eraser and rover changes use the blocking Send, so each waits for the application
        // (up to kSendTimeoutMs) before the caller moves on.
        case APP_SPECIAL_ERASER_ON: Send(APP_MSG_COMMAND, code = 20, xy); break;
        case APP_SPECIAL_ERASER_OFF: Send(APP_MSG_COMMAND, code = 21, xy); break;
        case APP_SPECIAL_ROVER_ON: Send(APP_MSG_COMMAND, code = 40, xy); break;
        case APP_SPECIAL_ROVER_OFF: Send(APP_MSG_COMMAND, code = 41, xy); break;
        case 14: Post(APP_MSG_COMMAND, code = 23, PackXY(a.x, a.y)); break;
        case 15: Post(APP_MSG_COMMAND, code = 24, PackXY(a.x, a.y)); break;
        case APP_SPECIAL_IR_SENSOR: Post(APP_MSG_COMMAND, code = 71, 2); break;
        case APP_SPECIAL_EM_SENSOR: Post(APP_MSG_COMMAND, code = 71, 1); break;
        default: break;
        }
    }
    if (code >= 0)
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "WinAPP_EnterSpecialStatus(SendMsg %d)", code);
}

// --- pens --------------------------------------------------------------------

void APP_SendPenSignal(int comNo, int penID, int penType, int absX, int absY, int parm1, int parm2)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0 || !IsValidPenID(penID))
        return;
    int x = 0, y = 0;
    AbsToPixel(comNo, absX, absY, &x, &y);
    const int m = g_nMTPenID[seq][penID];
    WriteDebugLog(LOG_PUB, "APP_SendPenSignal", LOG_LEVEL_DETAIL,
                  "APP_SendPenSignal(penID=%d, MTPenID=%d, penType=%d)g_nEnableMT=%d, g_nIsMTOK=%d, g_nMTSupport=%d",
                  penID, m, penType, g_nEnableMT.load(), g_nIsMTOK.load(), g_nMTSupport);
    const bool tcp = TcpMode();
    // Pen type 17 goes only to the window path and is ignored in TCP mode.
    if (penType == 17) {
        if (!tcp)
            WinAPP_SendPenSignal(comNo, penID, penType, absX, absY, parm1, parm2);
        return;
    }
    const bool attached = IsAppRunning();
    int &state = g_nPenState[seq][penID];
    // Multi-touch injection takes priority when it is ready, enabled and the board's screen is at
    // the origin, except when a TCP application is attached; in that branch an attached
    // application can only be a window one, so other pen types reach WinAPP_SendPenSignal.
    if (MTReady() && g_nMTSupport == 1 && g_nEnableMT == 1 && FirstBoardScreenAtOrigin(seq) && !(tcp && attached)) {
        if (penType == PEN_TYPE_CONTACT) {
            MT_MouseDown(seq, penID, x, y);
            state = PEN_STATE_DOWN;
        } else if (penType == PEN_TYPE_LIFT) {
            // A lift only releases a contact that was pressed, so a stray lift produces no
            // mouse-up.
            if (state == PEN_STATE_DOWN) {
                MT_MouseUp(seq, penID);
                state = PEN_STATE_UP;
            }
        } else if (attached) {
            WinAPP_SendPenSignal(comNo, penID, penType, absX, absY, parm1, parm2);
        }
        return;
    }
    if (!attached)
        return;
    if (!tcp) {
        WinAPP_SendPenSignal(comNo, penID, penType, absX, absY, parm1, parm2);
        return;
    }
    switch (penType) {
    case PEN_TYPE_BRUSH_DOWN: {
        // Brush frames carry 0 for the first contact and 2 for moves after it, together with the
        // point and parm1 as a third 2-byte value.
        unsigned char s = 2;
        if (g_nAppState != APP_STATE_BRUSH) {
            s = 0;
            g_nAppState = APP_STATE_BRUSH;
        }
        FrameWithPoint(0x30, {s}, x, y, &parm1);
        break;
    }
    case PEN_TYPE_BRUSH_UP:
        if (g_nAppState == APP_STATE_BRUSH) {
            g_nAppState = APP_STATE_NORMAL;
            FrameWithPoint(0x30, {1}, x, y, &parm1);
        }
        break;
    case PEN_TYPE_CONTACT: {
        unsigned char s = 2;
        // Pen frames use 1 as the down state and 3 after a lift: a first contact sends state byte
        // 0, later moves send 2 and a lift sends 1.
        if (state != 1) {
            s = 0;
            state = 1;
        }
        FrameWithPoint(0x41, {static_cast<unsigned char>(penID & 0xFF), s}, x, y);
        break;
    }
    case PEN_TYPE_LIFT:
        if (state == 1) {
            state = 3;
            FrameWithPoint(0x41, {static_cast<unsigned char>(penID & 0xFF), 1}, x, y);
        }
        break;
    default: break;
    }
}

void WinAPP_SendPenSignal(int comNo, int penID, int penType, int absX, int absY, int parm1, int parm2)
{
    (void)parm2;
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0 || !IsValidPenID(penID))
        return;
    int x = 0, y = 0;
    AbsToPixel(comNo, absX, absY, &x, &y);
    const int m = g_nMTPenID[seq][penID];
    WriteDebugLog(LOG_PUB, "WinAPP_SendPenSignal", LOG_LEVEL_DETAIL,
                  "WinAPP_SendPenSignal(comNo=%d, penID=%d, MTPenID=%d, penType=%d, x=%d, y=%d, parm1=%d)"
                  "g_nManufacture=%d, g_nSupportOEMSoftware=%d",
                  comNo, penID, m, penType, absX, absY, parm1, g_nManufacture, g_nSupportOEMSoftware);
    // Outside pixel mode, pens whose multi-touch ID is above 2 are not reported.
    if (g_nAppPenCoordMode != 1 && m > 2)
        return;
    const bool pixels = g_nAppPenCoordMode == 1;
    const int px = pixels ? x : absX;
    const int py = pixels ? y : absY;
    int &state = g_nPenState[seq][penID];
    // The event code goes above bit 16 with x in the low 16 bits: multi-touch ID 1 at a first
    // contact gives code 3·1 + 1 = 4, moves give 5 and the lift gives 3.
    const auto penW = [](int code, int atX) { return (static_cast<std::int64_t>(code) << 16) | (atX & 0xFFFF); };
    // Brush events pack parm1 with y into lParam, and always use pixel coordinates, whatever the
    // coordinate mode.
    const auto brushL = [parm1](int atY) { return PackXY(parm1, atY); };
    switch (penType) {
    case PEN_TYPE_CONTACT: {
        const int k = state == PEN_STATE_UP ? 1 : 2;
        Post(APP_MSG_PEN, penW(3 * m + k, px), py);
        WriteDebugLog(LOG_PUB, "WinAPP_SendPenSignal", LOG_LEVEL_DETAIL,
                      k == 1 ? "   非主控笔(%d)初次落下(%d, %d)" : "   非主控笔(%d)落下移动(%d, %d)", penID, px, py);
        state = PEN_STATE_DOWN;
        break;
    }
    case PEN_TYPE_LIFT:
        // The lift is posted only after a contact, but the pen is marked up in every case.
        if (state == PEN_STATE_DOWN) {
            Post(APP_MSG_PEN, penW(3 * m, px), py);
            WriteDebugLog(LOG_PUB, "WinAPP_SendPenSignal", LOG_LEVEL_DETAIL, "   非主控笔(%d)抬笔(%d, %d)", penID, px,
                          py);
        }
        state = PEN_STATE_UP;
        break;
    case PEN_TYPE_BRUSH_DOWN:
        if (g_nAppState == APP_STATE_BRUSH) {
            Post(APP_MSG_PEN, penW(302, x), brushL(y));
            WriteDebugLog(LOG_PUB, "WinAPP_SendPenSignal", LOG_LEVEL_DETAIL, "   排笔落下移动(%d: %d, %d)", parm1, x,
                          y);
            break;
        }
        // Before the brush's first contact, the pens still down are released once (one call for
        // the whole board, not per pen), followed by a 10 ms pause, and the application is
        // switched to pen 100 at the brush point.
        for (int id = 1; id < PEN_ID_NUM; ++id) {
            if (g_nPenState[seq][id] == PEN_STATE_DOWN) {
                // The brush takes over the board: the pens still down are
                // lifted first.
                Pub_PenLeftBoardLocked(comNo, 0, 0, 22);
                SleepMs(10);
                break;
            }
        }
        WinAPP_SwitchToPen_MT(0, 100, x, y);
        Post(APP_MSG_PEN, penW(301, x), brushL(y));
        WriteDebugLog(LOG_PUB, "WinAPP_SendPenSignal", LOG_LEVEL_DETAIL, "   排笔初次落下(%d: %d, %d)", parm1, x, y);
        g_nAppState = APP_STATE_BRUSH;
        break;
    case PEN_TYPE_BRUSH_UP:
        Post(APP_MSG_PEN, penW(300, x), brushL(y));
        WriteDebugLog(LOG_PUB, "WinAPP_SendPenSignal", LOG_LEVEL_DETAIL, "   排笔抬起(%d: %d, %d)", parm1, x, y);
        g_nAppState = APP_STATE_NORMAL;
        break;
    case 17:
        // Type 17 reports only the pixel point, as command 72.
        Post(APP_MSG_COMMAND, 72, PackXY(x, y));
        WriteDebugLog(LOG_PUB, "WinAPP_SendPenSignal", LOG_LEVEL_DETAIL, "   复合白板，电磁笔落笔位置PenID=%d(%d, %d)",
                      penID, x, y);
        break;
    default: break;
    }
}

// --- buttons -----------------------------------------------------------------

void APP_SendButtonToApp(int comNo, int penID, int penType, int solutionID, int keyNo, int posFlag, int pixX, int pixY)
{
    if (!TcpMode()) {
        WinAPP_SendButtonToApp(comNo, penID, penType, solutionID, keyNo, posFlag, pixX, pixY);
        return;
    }
    // TCP mode reports presses only; releases are dropped.
    if (!IsAppRunning() || penType != PEN_TYPE_CONTACT)
        return;
    WriteDebugLog(LOG_PUB, "APP_SendButtonToApp", LOG_LEVEL_DETAIL,
                  "APP_SendButtonToApp(penID=%d, penType=%d, solutionID=%d, KeyNo=%d, posFlag=%d)", penID, penType,
                  solutionID, keyNo, posFlag);
    // Frame: start, length 11, command 0x10, the low bytes of the key and solution, a zero byte,
    // then the pixel x and y.
    FrameWithPoint(0x10, {static_cast<unsigned char>(keyNo & 0xFF), static_cast<unsigned char>(solutionID & 0xFF), 0},
                   pixX, pixY);
}

namespace {

// The keys of the solutions that drive the desktop rather than an
// application: calibration, the user's own program, and key codes.
void DesktopSolutionKey(int comNo, int keyNo, const char *fn)
{
    // Key 0 calibrates, key 12 opens the user's configured path, and keys 1..11 become key presses
    // for an attached application; other keys do nothing.
    if (keyNo == 0) {
        g_cPubComClass.EmitDoCalibrate(comNo);
    } else if (keyNo == 12) {
        const std::size_t n = strnlen(g_acHotkeyCustomedAppFullPath, sizeof(g_acHotkeyCustomedAppFullPath));
        // A path shorter than three characters is ignored.
        if (n >= 3) {
            const QString target = QString::fromLocal8Bit(g_acHotkeyCustomedAppFullPath, static_cast<int>(n));
            // Opened like a double click on it: by the desktop's opener,
            // with the path as its one argument.
            tavimo::platform::processLauncher().startDetached(QStringLiteral("xdg-open"), {target});
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "open [%s]", target.toLocal8Bit().constData());
        }
    } else if (keyNo >= 1 && keyNo <= 11 && IsAppRunning()) {
        // Index 0 is never read because only keys 1..11 reach here; each key posts a down message
        // and then an up message built from its table value.
        static const int kV[12] = {0, 0, 1, 2, 3, 5, 6, 8, 9, 10, 12, 14};
        const int v = kV[keyNo];
        Post(APP_MSG_KEY_DOWN, v + 0x5F6, 0);
        Post(APP_MSG_KEY_UP, v + 0x5F7, 0);
    }
}

// The solutions whose keys become an application's own commands or key
// presses; false when the solution is none of them.
bool ApplicationCommandKey(int comNo, int solutionID, int keyNo, bool down, const char *fn)
{
    // The application's own command words for the keys of a solution.
    const auto command = [&](const char *const *words, int count, int calibrateKey) {
        // Commands run only on a press and with an application path configured, even though the
        // call still counts as handled.
        if (!down || AppPathEmpty())
            return;
        if (keyNo >= 0 && keyNo < count)
            ExecuteApp(fn, words[keyNo]);
        else if (keyNo == calibrateKey)
            g_cPubComClass.EmitDoCalibrate(comNo);
    };
    if (solutionID == 13) {
        static const char *const kWords[14] = {"application new",
                                               "document addpage",
                                               "document next",
                                               "document previous",
                                               "drawing tool select",
                                               "drawing pen black",
                                               "drawing eraser",
                                               "document undo",
                                               "drawing tool text",
                                               "drawing tool handwritingrecognition",
                                               "drawing tool shaperecognition",
                                               "application showkeyboard",
                                               "application importtomediabank",
                                               "application saveas"};
        command(kWords, 14, 14);
        // Returning true ends the caller's handling even when nothing ran, for example on a
        // release.
        return true;
    }
    if (solutionID == 14) {
        static const char *const kWords[11] = {"document addpage",
                                               "document next",
                                               "document previous",
                                               "drawing tool select",
                                               "drawing pen black",
                                               "drawing eraser",
                                               "document undo",
                                               "drawing tool handwritingrecognition",
                                               "drawing tool shaperecognition",
                                               "application showkeyboard",
                                               "application saveas"};
        command(kWords, 11, 11);
        return true;
    }
    if (solutionID == 18 && g_nManufacture == 22) {
        // These two manufacturer solutions simulate the key on press and on release alike, since
        // no down check comes before them.
        VantrelSimulateKeyPress(static_cast<unsigned>(keyNo));
        return true;
    }
    if (solutionID == 18 && g_nManufacture == 23) {
        static const char *const kWords[10] = {
            "application minimise", "document addpage",  "application saveas", "document undo",    "document redo",
            "drawing tool select",  "drawing pen black", "drawing pen red",    "drawing pen blue", "drawing eraser"};
        command(kWords, 10, -1);
        return true;
    }
    if (solutionID == 6 && g_nManufacture == 25) {
        LumetraSimulateKeyPress(static_cast<unsigned>(keyNo));
        return true;
    }
    return false;
}

} // namespace

void WinAPP_SendButtonToApp(int comNo, int penID, int penType, int solutionID, int keyNo, int posFlag, int pixX,
                            int pixY)
{
    const char *fn = "WinAPP_SendButtonToApp";
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL,
                  "WinAPP_SendButtonToApp(penID=%d, penType=%d, solutionID=%d, KeyNo=%d, posFlag=%d, pixX=%d, pixY=%d) "
                  "g_nHowToStartApp=%d, g_nManufacture=%d, g_nSupportOEMSoftware=%d",
                  penID, penType, solutionID, keyNo, posFlag, pixX, pixY, g_nHowToStartApp, g_nManufacture,
                  g_nSupportOEMSoftware);
    // OEM builds ignore every release, before any solution is considered.
    if (g_nSupportOEMSoftware == 1 && penType == PEN_TYPE_LIFT)
        return;
    const bool down = penType == PEN_TYPE_CONTACT;

    // Solutions 9 and 17 act on the desktop and never produce a button message, whether or not an
    // application is attached.
    if (solutionID == 9 || solutionID == 17) {
        if (!down)
            return;
        DesktopSolutionKey(comNo, keyNo, fn);
        return;
    }

    if (ApplicationCommandKey(comNo, solutionID, keyNo, down, fn))
        return;

    const bool attached = IsAppRunning();
    if (!down && !attached)
        return;
    // With start mode 1, the first press with no application attached only starts it; that press
    // itself is not reported.
    if (g_nHowToStartApp == 1 && !attached) {
        APP_Start(0);
        return;
    }
    // posFlag 1 adds 50 to the key, and wParam is solution·2 plus 1 for a release: solution 5, key
    // 3, posFlag 1, a release by pen 2 at pixY 400 gives wParam 11 and lParam 2053·10000 + 400 =
    // 20530400.
    const int key = posFlag == 1 ? keyNo + 50 : keyNo;
    const std::int64_t wParam = static_cast<std::int64_t>(solutionID) * 2 + (down ? 0 : 1);
    const std::int64_t lParam = PackButton(penID, key, pixY);
    Post(APP_MSG_BUTTON, wParam, lParam);
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "SendButtonMsg To APP(%8lld, %8lld)", static_cast<long long>(wParam),
                  static_cast<long long>(lParam));
}

// --- partner edition -----------------------------------------------------------

// The partner application knows two pens, 1 and "another"; it hears of a
// new main pen only when that changes which of the two it is.
void KZR_AnnounceMainPen(int penID)
{
    if (!PartnerEdition())
        return;
    // Pens other than 1 count as the second pen; wParam names the other pen and lParam the new
    // main one, and nothing is sent when the side is unchanged.
    const int now = penID == 1 ? 1 : 2;
    if (now != g_nKZRMainPen)
        KZR_SendMsgToApp(APP_MSG_MAIN_PEN, now == 1 ? 2 : 1, now);
}

void KZR_SendMsgToApp(int msg, int wParam, int lParam)
{
    // Without a live window nothing is sent and g_nKZRMainPen stays as it was, so a later
    // KZR_AnnounceMainPen call sends the same change again.
    if (!AppWindowLive())
        return;
    WriteDebugLog(LOG_PUB, "KZR_SendMsgToApp", LOG_LEVEL_DETAIL, "    通知高层主控笔切换(%d -> %d)", wParam, lParam);
    Send(static_cast<unsigned>(msg), wParam, lParam);
    // Only a main-pen message updates the stored main pen, and only after the blocking Send has
    // been made.
    if (static_cast<unsigned>(msg) == APP_MSG_MAIN_PEN)
        g_nKZRMainPen = lParam;
}

void KZR_PostMsgToApp(int pen, int msg, int wParam, int x, int y)
{
    if (!AppWindowLive())
        return;
    WriteDebugLog(LOG_PUB, "KZR_PostMsgToApp", LOG_LEVEL_DETAIL,
                  "非主控笔，KZR_PostMessage(nPen=%d, MainID=%d) (%02X, %d, %d)", pen, g_nKZRMainPen, msg, x, y);
    // x fills the low 16 bits and y the next 16: x 100, y 200 gives 100 + 200·65536 = 13107300.
    Post(static_cast<unsigned>(msg), wParam, (x & 0xFFFF) | (static_cast<std::int64_t>(y & 0xFFFF) << 16));
}

void KZR_SetPenNoSignal(int seq, int penID, int noSignal, int penType, int absX, int absY)
{
    WriteDebugLog(
        LOG_PUB, "KZR_SetPenNoSignal", LOG_LEVEL_DETAIL,
        "KZR_SetPenNoSignal(penID=%d, NoSignal=%d, penType=%d, AbsX=%d, AbsY=%d)nOldPendId=%d, g_nWorkPenID=%d", penID,
        noSignal, penType, absX, absY, g_nKZRMainPen, g_nWorkPenID);
    if (!IsValidSeq(seq))
        return;
    const int comNo = g_cPool.ConInfo[seq].comNo;
    int x = 0, y = 0;
    // A failed conversion or a point that lands at pixel (0, 0) is dropped.
    if (!AbsToPixel(comNo, absX, absY, &x, &y) || (x == 0 && y == 0))
        return;
    // Pen 1 has its own flag, and every other pen ID shares one, so two non-main pens other than 1
    // interleave on a single flag.
    int &flag = penID == 1 ? g_nKZRPen1Down : g_nKZROtherDown;
    if (penID != g_nKZRMainPen) {
        if (penType == PEN_TYPE_CONTACT) {
            // A non-main contact posts 241 when first pressed and 242 while moving; a lift posts
            // 243 after a contact and 0 otherwise.
            KZR_PostMsgToApp(penID, APP_MSG_OTHER_PEN, flag == 1 ? 242 : 241, x, y);
            flag = 1;
        } else if (penType == PEN_TYPE_LIFT) {
            KZR_PostMsgToApp(penID, APP_MSG_OTHER_PEN, flag == 1 ? 243 : 0, x, y);
            flag = 0;
        }
        return;
    }
    // The main pen goes through the normal input path: electromagnetic boards pass every pen type
    // to ProcessEMData, while other boards turn a lift into a mouse-up and everything else into IR
    // processing.
    if (g_cPool.ConInfo[seq].boardType == BOARD_TYPE_EM)
        ProcessEMData(comNo, penID, penType, absX, absY, 0, 0, 0, 0);
    else if (penType == PEN_TYPE_LIFT)
        SimulateMouseUp(0, comNo, 0, 0);
    else
        ProcessIRData(comNo, penID, penType, absX, absY, 0, 0, 0, 0);
}
