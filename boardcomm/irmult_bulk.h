// Multi-point IR frames in bulk mode: the frame streams its raw tube values
// over a libusb bulk endpoint and the program computes the touches with the
// IR engine of the frame's slot. Three threads per frame: the control thread
// owns the HID device (tube set-up, bulk mode, data-mode switches, requests,
// silence, the end), the receiver owns the libusb device and queues whole
// scan rounds in the slot's ring, and the process thread feeds the queued
// rounds to the engine.
//
// A scan round is N x 64 bytes: a start pack (01 06 01 03 00 00), N - 2 data
// packs and an end pack (01 06 01 04 00 00); N follows from the frame's tube
// table (CBaseInfo::GetBulkPackNum).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "foundation/connect_info.h"
#include "touch/connect_pool.h"

// Packets of the longest scan round the receiver reads (its buffer is
// 64000 bytes); a frame whose rounds are longer is refused at set-up.
constexpr int IRBULK_MAX_PACKS = 1000;
constexpr int IRBULK_MIN_PACKS = 3;
// Silence after which the control thread gives the frame up.
constexpr int IRBULK_SILENCE_MS = 2000;
constexpr int IRBULK_PCB_SILENCE_MS = 30000;
// Attempts at reading the tube set-up from flash.
constexpr int IRBULK_SETUP_TRIES = 10;
// Failed data-mode switches in a row after which the frame is given up.
constexpr int IRBULK_SWITCH_TRIES = 10;
// How long the control thread waits for its receiver and process threads.
constexpr int IRBULK_JOIN_MS = 3000;
// Receivers whose values the frame test shows.
constexpr int IRMULT_MAP_NUM = 60;

// Per pool slot, so that two frames never stop or silence each other.
// 1 ends the slot's receiver; the control thread sets 0 before starting it.
extern std::atomic<int> g_com_nBulkRcvStop[POOL_SLOT_NUM];
// Tick (GetTickMs) of the slot's last scan round, HID report, write-back or
// request.
extern std::atomic<int64_t> g_com_nBulkLastRcvTime[POOL_SLOT_NUM];
// Registry identifiers of the slot's receiver and process threads; 0 once
// they have returned.
extern std::atomic<unsigned> g_com_anBulkRcvThreadId[POOL_SLOT_NUM];
extern std::atomic<unsigned> g_com_anBulkProcThreadId[POOL_SLOT_NUM];

// -1 normal operation, 0 while the multi-point IR frame test runs, 1 when
// that test was stopped.
extern std::atomic<int> g_com_nIRMultStop;
// The frame test's values per receiver position (0..59) and sender index:
// the baseline, and the last value (the baseline less the engine's stored
// difference).
// Written by a process thread under g_com_mutexIRMultMap.
extern std::map<int, int> g_com_mapIRMultAvg[IRMULT_MAP_NUM];
extern std::map<int, int> g_com_mapIRMultValue[IRMULT_MAP_NUM];
extern std::mutex g_com_mutexIRMultMap;

// Control threads: class-8 and class-13 frames of touch protocol 0, and
// class-13 frames of touch protocol 1 or 2. 1 when they could not start,
// else 0.
int IRMULTCtrlHID_ThreadFn(CONNECTINFO *conn);
int IRMCtrlBulk_ThreadFn(CONNECTINFO *conn);
// 1 when the libusb device could not be opened or the argument is bad, else 0.
int IRMULTLIBUSBRcv_ThreadFn(CONNECTINFO *conn);
// 1 on a bad argument, else 0.
int IRMULTLIBUSBProc_ThreadFn(CONNECTINFO *conn);
