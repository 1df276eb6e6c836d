#!/usr/bin/env python3
"""Seed corpora of the fuzz targets from the shipped files and test fixtures.

make_corpus.py SOURCE_DIR CONFIG_DIR OUT_DIR
CONFIG_DIR is the built default Config folder (it holds lang.dat and
serverconfig.dat, which the build makes)."""
import os
import re
import struct
import sys

src, config, out = sys.argv[1:4]


def seed(target, name, data):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def shipped(name):
    for folder in (config, os.path.join(src, "resources", "Config")):
        p = os.path.join(folder, name)
        if os.path.exists(p):
            return read(p)
    return b""


def report(*head, length=64):
    return bytes(head) + bytes(length - len(head))


def newtouch(records):
    r = bytearray(64)
    r[0] = 0x01
    for k, (state, pid, x, y) in enumerate(records):
        r[1 + 10 * k:7 + 10 * k] = struct.pack("<BBHH", state, pid, x, y)
    return bytes(r)


# HID input reports: selector byte (parser) + report.
reports = {
    "ir_single_contact": (0, report(0x01, 0x07, 0x00, 0x10, 0x27, 0x20, 0x4E)),
    "ir_single_release": (0, report(0x01, 0x04, 0x00, 0x10, 0x27, 0x20, 0x4E)),
    "ir_dual": (0, report(0x01, 0x07, 0x00, 0x10, 0x27, 0x20, 0x4E, 0x07, 0x01, 0x30, 0x75, 0x40, 0x1F)),
    "ir_record_b": (0, report(0x01, 0x00, 0x00, 0, 0, 0, 0, 0x07, 0x01, 0x30, 0x75, 0x40, 0x1F)),
    "heartbeat": (0, report(0x02, 0x03, 0x01)),
    "rover": (0, report(0x03, 0x09, 0x01)),
    "pentray": (0, report(0x03, 0x0E, 0x02)),
    "newtouch_contact": (1, newtouch([(7, 0, 17384, 17384)])),
    "newtouch_lift": (1, newtouch([(7, 1, 9000, 9000), (4, 0, 17384, 17384)])),
    "newtouch_six": (1, newtouch([(7, i, 3000 + 1000 * i, 3000) for i in range(6)])),
    "wb_reply_ir": (2, report(0x02, 0x01, 0x01, 1, 2, 3, 4, 0, 0, 1, 2, 0, 0, 0, 5, 0, 1, 0)),
    "wb_reply_em": (2, report(0x02, 0x01, 0x05, 1, 2, 3, 4, 0, 0, 1, 2, 0, 0, 0, 5, 0xAA, 2, 9, 0, 3)),
    "remote_wifi": (3, report(0x03, 0x0A, 0x30, 0x00, 0, 0, 3)),
    "pentray_bits": (3, report(0x03, 0x0E, 0x05)),
}
for name, (sel, r) in reports.items():
    seed("fuzz_hid_reports", name, bytes([sel]) + r)
seed("fuzz_hid_reports", "stream", b"".join(bytes([s]) + r for s, r in reports.values()))

# Report descriptors: every byte list written out in the fixtures.
fixture = read(os.path.join(src, "tests", "support", "hid_descriptors.h")).decode()
for i, block in enumerate(re.findall(r"\{((?:\s*0x[0-9A-Fa-f]{2}\s*,?)+)\}", fixture)):
    data = bytes(int(b, 16) for b in re.findall(r"0x([0-9A-Fa-f]{2})", block))
    if len(data) >= 4:
        seed("fuzz_hid_descriptor", "fixture_%02d" % i, data)

# INI layer: three steering bytes (no edit picked, empty value) + a file.
for name in ("serverconfig.dat", "lang.dat", "commpcb.dat", "pcbdesign.dat"):
    data = shipped(name)
    if data:
        seed("fuzz_ini", name, b"\x00\x00\x00" + data)
seed("fuzz_ini", "duplicates", b"\x01\x03\x05 pad \n[S]\nk=1\n[T]\nt=2\n[S]\nk=2\nK=3\n; note\n")

seed("fuzz_device_solutions", "UnifiedDevice.xml", shipped("UnifiedDevice.xml"))
seed("fuzz_lang_text", "lang.dat", shipped("lang.dat"))

# Flash blocks: selector + 60 bytes.
blocks = {
    "init": (0, b"PZNHID" + bytes(54)),
    "sn": (1, b"SN0123456789" + b"\xff" * 48),
    "defaults": (2, bytes(range(60))),
    "sleep": (3, struct.pack("<iii", 10, 20, 30) + bytes(48)),
    "display": (4, bytes(range(60, 120))),
    "posrate": (5, struct.pack("<8f", *[1.0] * 8) + bytes(28)),
    "cal": (6, b"".join(struct.pack(">HH", 2000 + 3000 * i, 2000 + 2000 * i) for i in range(15))),
    "incr": (7, bytes([7, 6, 5, 4]) + bytes(56)),
    "tubegain": (8, b"\xff" * 4 + bytes(56)),
}
for name, (sel, d) in blocks.items():
    seed("fuzz_flash_blocks", name, bytes([sel]) + d)

comm, design = shipped("commpcb.dat"), shipped("pcbdesign.dat")
seed("fuzz_pcb_dat", "shipped", struct.pack("<H", len(comm)) + comm + design)

# IR engine: a quiet round, a round with a shadow, a baseline request.
seed("fuzz_ir_engine", "quiet", b"\x02")
seed("fuzz_ir_engine", "shadow", b"\x02" + bytes([200] * 40 + [20] * 8 + [200] * 40) + b"\x02")
seed("fuzz_ir_engine", "baseline", b"\x01\x02\x02")

# IR boards on serial ports: selector, length, bytes.
def chunk(sel, data):
    return bytes([sel, len(data)]) + data
frame = bytes([0x7E, 0x03, 0x10, 0x20, 0xCE])
rec16 = bytes([0xFF, 0x7F, 1, 7, 104, 1, 7, 104, 1, 15, 80, 1, 15, 80, 0, 0])
rec16 = rec16[:14] + bytes([(sum(rec16[1:14]) - 1) & 0xFF, 0])
rec8 = bytes([0xFF, 0x56, 10, 64, 0, 20, 0, 64])
seed("fuzz_ir_serial", "frames", chunk(0, b"\x55" + frame) + chunk(1, frame * 5) + chunk(0, b""))
seed("fuzz_ir_serial", "ack", chunk(2, bytes([0x7E, 0x04, 1, 2, 0x52, 0xCE]) + bytes(range(15))))
seed("fuzz_ir_serial", "records", chunk(5, rec16) + chunk(6, rec8) + chunk(7, rec8) + chunk(8, rec8))
seed("fuzz_ir_serial", "getdata", chunk(4, bytes([0x11, 0x7E, 0x05, 0, 0, 0, 0xCE]) + frame * 9))

# Wireless dongle: a probe reply behind stray bytes, a new module's node list
# with a duplicate, an old module's node frame, a bind confirmation.
probe = bytes([0x7E, 0x0B, 0, 0x02]) + bytes(range(8)) + b"\xce"
node_new = bytes([0x7E, 30, 0, 0x06, 0]) + bytes(range(1, 9)) + b"\x05" + b"Board".ljust(16, b"\xff") + b"\x21\xce"
node_old = bytes([0x7E, 42, 7, 0x06]) + bytes(range(1, 9)) + bytes(range(8)) + b"\x21\x01\x00\x00" \
    + b"Old board".ljust(16, b"\x00") + b"\x00\x00\x00\xce"
seed("fuzz_dongle_frames", "probe", chunk(3, b"\x11\x7e\x04\x00\x00\x00\xce" + probe + node_new))
seed("fuzz_dongle_frames", "nodes", chunk(1, node_new + node_new + b"\x55" + node_new[:20]))
seed("fuzz_dongle_frames", "old", chunk(2, node_old * 2) + chunk(0, node_old))
seed("fuzz_dongle_frames", "bind", chunk(1, node_new) + chunk(88, bytes([0x7E, 0x0C, 0, 0x08]) + bytes(8) + b"\x01\xce"))
# EM boards: selector (decoder, windows, board type), length, bytes.
def em_frame(command, payload):
    return bytes([0x7E, len(payload) + 4, 0, 0xFA, command]) + payload + b"\xce"
em_pen = em_frame(0x11, struct.pack("<HHH", 1000, 2000, 22000))
em_brush = em_frame(0x33, struct.pack("<HHHHHH", 1000, 1000, 22000, 1100, 1100, 14000))
em_dual = em_frame(0x41, struct.pack("<HHBHHBB", 1000, 2000, 7, 3000, 4000, 2, 0))
em_tray = em_frame(0x13, bytes(4) + bytes([0x02, 0]))
em_button = bytes([0x7E, 0x05, 0, 0xFA, 0x15, 3, 0xCE])
em_heartbeat = em_frame(0x52, b"")
seed("fuzz_em_reports", "framed", b"".join(chunk(0, f) for f in (em_pen, em_dual, em_tray, em_button, em_heartbeat)))
seed("fuzz_em_reports", "brush", chunk(0x04, em_brush) + chunk(0x84, em_pen) + chunk(0x24, em_brush))
seed("fuzz_em_reports", "hid", chunk(0x40, b"\x80" + em_pen[1:] + bytes(64 - len(em_pen))))
seed("fuzz_em_reports", "qx", chunk(1, bytes([0xF1, 0x83, 10, 20, 30, 40])) + chunk(1, bytes([0x57, 0x61, 0x26, 0x6C, 0x24])))
seed("fuzz_em_reports", "early", chunk(2, bytes([0x83, 1, 2, 3, 4])) + chunk(2, b"IDLE "))
seed("fuzz_em_reports", "stream", chunk(3, b"\x55" + em_pen + em_heartbeat[:3]) + chunk(3, em_heartbeat[3:] + em_pen * 4))

# Application frames: requests, settings and garbage, in pieces of 1, 3 and
# 64 bytes (the first byte is the piece size less one).
frames = (b"\xf3\x04\x01\xf4" b"\xf3\x04\x02\xf4" b"\xf3\x04\x04\xf4" b"\xf3\x05\x06\x03\xf4"
          b"\xf3\x07\x07\x00\x01\x01\xf4" b"\xf3\x05\x08\x01\xf4" b"\xf3\x05\x09\x00\xf4"
          b"\x00\xf3\x00\xf3\x02\xf3\x05\x01\x00\x00")
for size in (1, 3, 64):
    seed("fuzz_app_frames", "pieces_%d" % size, bytes([size - 1]) + frames)

# The TCP link of a LAN module: reader's buffer length less one, chunk length,
# bytes; a keep-alive alone and with a report, garbage, a split frame.
lan_keep = bytes([0x7E, 0x04, 0x00, 0x00, 0x00, 0xCE])
lan_report = bytes([0x7E, 0x0A, 0x00, 0xFA, 0x11, 0xE8, 0x03, 0xD0, 0x07, 0xF0, 0x55, 0xCE])
seed("fuzz_lan_frames", "keepalive", chunk(63, lan_keep) + chunk(63, lan_keep + lan_report))
seed("fuzz_lan_frames", "garbage_split", chunk(31, b"\x01\xce" + lan_report[:5]) + chunk(31, lan_report[5:] + lan_report))
seed("fuzz_lan_frames", "small_buffer", chunk(7, lan_report + bytes([0x7E, 0x02, 0x00, 0xCE])))
# Board-information files: the test fixture of two models.
seed("fuzz_board_info_file", "boardinfo_model.dat",
     read(os.path.join(src, "tests", "foundation", "data", "boardinfo_model.dat")))
# NFC module data: a type frame and a tag-id frame in one chunk, behind the
# command byte a confirmation is checked against.
nfc_type = bytes([0x7E, 0x05, 0x00, 0xFA, 0x60, 0x02, 0xCE])
nfc_id = bytes([0x7E, 0x24, 0x00, 0xFA, 0x61]) + b"04A1B2C3D4".ljust(32, b"\0") + b"\xce"
seed("fuzz_nfc_frames", "type_and_id", b"\x65" + nfc_type + nfc_id)
seed("fuzz_nfc_frames", "confirmation", b"\x6f" + bytes([0x7E, 0x05, 0x00, 0x7A, 0x6F, 0x00, 0xCE]))
# Frame models: the shipped file and the frame test's fixture.
seed("fuzz_multi_ir_dat", "multi_ir.dat", shipped("multi_ir.dat"))
seed("fuzz_multi_ir_dat", "sim_frame", read(os.path.join(src, "tests", "tools", "data", "multi_ir_sim_frame.dat")))
# Board-model files of the firmware tool: the reader's fixture (its group 0)
# and a board of three strips, the right one measured bottom first, on the
# fuzz target's layout 4.
seed("fuzz_board_config", "boardinfo_model.dat",
     read(os.path.join(src, "tests", "foundation", "data", "boardinfo_model.dat")))
seed("fuzz_board_config", "three_strips", b"""[0]
subtype=0086 WIDE
serialnum=ABCDEFGH000001
bomno=BOM-1234
boardtype=0
expresskey=4
lefthotkeynum=6
righthotkeynum=6
bottomhotkeynum=8
hotkeywidth=60
hotkeyheight=60
hotkeyinterval=10
hardkeynum=2
keytype=0
SCRX0=100
SCRY0=200
SCRX1=30000
SCRY1=31000
hotLX0=100
hotLY0=1000
hotLX1=100
hotLY1=11000
hotRX0=32000
hotRY0=11000
hotRX1=32000
hotRY1=1000
hotBX0=2000
hotBY0=32500
hotBX1=30000
hotBY1=32500
extranum=2
P0=1
P1=2
""")
# Numbers beyond what the readers take: ids and side ends near the int
# limits, and a strip whose measured key would not fit an int.
seed("fuzz_multi_ir_dat", "out_of_range", b"""[1]
subtype=BIG
supportlist=BIG
totalrecvnum=2
totalsendnum=10
bottomstart=-2147483000
bottomend=2147483647
startid1=-2147483000
endid1=2147483000
startid2=0
endid2=3
""")
seed("fuzz_board_config", "out_of_range",
     read(os.path.join(src, "tests", "foundation", "data", "boardinfo_model.dat")).split(b"[1]")[0]
     .replace(b"hotkeyheight=900", b"hotkeyheight=1").replace(b"hotkeyinterval=150", b"hotkeyinterval=0")
     .replace(b"hotLY1=40", b"hotLY1=2000000000").replace(b"hotRX0=50", b"hotRX0=2147483000")
     .replace(b"expresskey=3", b"expresskey=4"))
# Projector models: the shipped file.
seed("fuzz_projector_dat", "projector.dat", shipped("projector.dat"))

# A read on a serial line nothing was ever written to: the port double must
# not hand memcpy an empty line's null data.
for target, selector in (("fuzz_ir_serial", 0xFF), ("fuzz_nfc_frames", 0xC1), ("fuzz_dongle_frames", 0x54)):
    seed(target, "never_written", bytes([selector]))
