// The TCP server through which the whiteboard application takes the board's
// input: one client at a time on the loopback interface, and only a program
// of the user who runs the driver; frames F3 length command payload F4 both
// ways, a ring of the board's frames waiting to be sent and, apart from it,
// the answers to the client's requests.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int APP_SERVER_PORT = 9000;
constexpr int SEND_RING_SLOTS = 500;
// The length byte limits a frame to 255 bytes.
constexpr int MAX_FRAME_LEN = 255;
constexpr unsigned char FRAME_START = 0xF3;
constexpr unsigned char FRAME_END = 0xF4;

struct SENDBUFFER {
    unsigned char data[MAX_FRAME_LEN];
    int len; // 0: the slot is free
};
extern SENDBUFFER g_astSendBuffer[SEND_RING_SLOTS];
extern int g_nSendHead; // next slot to send
extern int g_nSendEnd;  // next slot to fill
// The server thread's id; 0 when no server runs.
extern std::atomic<unsigned> g_nThread_id;

// Starts the server thread when none runs and the configuration asks for it;
// 0 in every case.
int StartSocketThread();
// Stops the server thread, waiting for it (its sockets are closed when this
// returns), and drops the queued frames.
void EndSocketThread();

// Where the next server listens: a loopback address and a port (0: any free
// port). An address off the loopback network is refused and the loopback
// address kept. The defaults are 127.0.0.1 and 9000.
void SetSocketServerEndpoint(const char *address, int port);
// The port the running server listens on; 0 while none listens.
int SocketServerPort();

unsigned Thread_Function(void *arg);

// Queues a copy of one frame (1..255 bytes). Several threads may queue at
// once; when the ring is full the new frame is dropped and counted.
void PutToSendBuffer(const unsigned char *frame, int len);
// Copies the oldest frame into out (room for MAX_FRAME_LEN bytes) and its
// length into *len; 1 when there was one, else 0. The frame stays queued.
// With out or len null it only tells whether a frame waits.
int GetSendBuffer(unsigned char *out, int *len);
// Drops the oldest frame.
void FreeSendHead();
// Frames dropped because the ring was full.
int SendRingDropped();

// Acts on the whole frames at the start of data and returns how many bytes
// it used: the bytes of an incomplete last frame are left for the caller to
// complete with the next receive. Bytes that cannot start a valid frame are
// skipped one at a time; a length byte that no frame, or not the frame's
// command, can have is such a byte, so an incomplete frame is always one
// that can still be completed. Answers wait apart from the send ring
// (TakeAnswer).
int ProcessReceivedData(const unsigned char *data, int len);
// Moves the oldest answer to the client's requests into out (room for
// MAX_FRAME_LEN bytes); 1 when there was one, else 0.
int TakeAnswer(unsigned char *out, int *len);

// The address the server binds to, as dotted text (out: 16 characters).
void GetLocalIP(char *out);
