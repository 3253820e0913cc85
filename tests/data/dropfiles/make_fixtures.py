#!/usr/bin/env python3
# Writes the sample drop files the unit tests read, one directory per case, with the line ends
# and names the BBSes that write each format use. Run it again after changing a sample.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def text(case, name, lines, end="\r\n"):
    os.makedirs(os.path.join(HERE, case), exist_ok=True)
    with open(os.path.join(HERE, case, name), "wb") as f:
        f.write("".join(l + end for l in lines).encode("cp437"))


DORINFO2 = ["LANTERN HARBOR BBS", "ARLO", "PENNICK", "COM1", "38400 BAUD,N,8,1", "0",
            "HARRIET", "VOLE", "MILLBROOK, VT", "1", "50", "45", "-1"]

DOOR_SYS = ["COM1:", "28800", "8", "2", "38400", "Y", "N", "Y", "Y", "Harriet Vole",
            "Millbrook, VT", "802-555-0142", "802-555-0199", "XXXXXX", "50", "214", "03/14/24",
            "2700", "45", "GR", "24", "N", "1,2,3", "1", "12/31/25", "57", "Z", "12", "48", "0",
            "2048", "07/21/71", "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "Arlo Pennick", "Quillfeather",
            "04:00", "Y", "N", "Y", "7", "0", "03/10/24", "19:42", "21:05", "9999", "0", "310",
            "1544", "Likes word games", "31", "89"]

CHAIN_TXT = ["57", "QUILLFEATHER", "Harriet Vole", "", "52", "F", "    120.00", "03/14/24", "80",
             "24", "50", "0", "0", "1", "1", "    2700.00", "C:\\WWIV\\GFILES\\",
             "C:\\WWIV\\DATA\\", "240315.LOG", "28800", "1", "Lantern Harbor BBS",
             "Arlo Pennick", "70920", "300", "310", "12", "1544", "48", "8N1", "38400", "0"]

SFDOORS = ["57", "Harriet Vole", "XXXXXX", "Harriet", "28800", "1", "45", "71220", "C:\\SF\\",
           "TRUE", "50", "12", "48", "60", "70920", "0", "FALSE", "FALSE", "FALSE", "38400",
           "TRUE", "1", "3", "2", "20", "0", "1000000", "0", "310", "1544", "802-555-0142",
           "Millbrook, VT"]

CALLINFO = ["Harriet Vole", "3", "Millbrook, VT", "50", "45", "COLOR", "XXXXXX", "57", "0",
            "19:47", "19:47 03/15/24", "ABCD", "0", "20", "0", "1024", "802-555-0142",
            "03/14/24 21:05", "NOVICE", "Ymodem", "03/10/24", "214", "24", "1180", "12", "48",
            "8", "REMOTE", "COM1", "07/21/71", "19200", "FALSE", "Normal Connection",
            "03/15/24 19:47", "2", "1"]

DOOR32 = ["2", "7", "38400", "HarborBBS 2.1", "57", "Harriet Vole", "Quillfeather", "50", "45",
          "1", "2"]


def pascal(buf, offset, size, value):
    data = value.encode("cp437")
    buf[offset] = len(data)
    buf[offset + 1:offset + 1 + len(data)] = data
    assert len(data) < size


def exitinfo(case, size, fields, dorinfo_lines):
    # Bytes the record does not define hold junk, as a real file's slack does.
    buf = bytearray((0xE5 + i * 7) & 0xFF for i in range(size))
    struct.pack_into("<H", buf, 0, fields["baud"])
    pascal(buf, 241, 36, fields["name"])
    pascal(buf, 277, 26, fields["city"])
    for offset, value in fields["bytes"].items():
        buf[offset] = value
    for offset, value in fields["words"].items():
        struct.pack_into("<H", buf, offset, value)
    for offset, value in fields.get("strings", {}).items():
        pascal(buf, offset, 36, value)
    os.makedirs(os.path.join(HERE, case), exist_ok=True)
    with open(os.path.join(HERE, case, "EXITINFO.BBS"), "wb") as f:
        f.write(buf)
    text(case, "DORINFO1.DEF", dorinfo_lines)


def dorinfo(name_first, name_last, graphics, security, minutes, port="COM1", bbs="Lantern Harbor BBS"):
    return [bbs, "Arlo", "Pennick", port, "38400 BAUD,N,8,1", "0", name_first, name_last,
            "Millbrook, VT", graphics, str(security), str(minutes), "-1"]


text("dorinfo", "DORINFO2.DEF", DORINFO2)
text("doorsys", "DOOR.SYS", DOOR_SYS)
text("doorsys31", "DOOR.SYS", DOOR_SYS[:31])
text("chaintxt", "chain.txt", CHAIN_TXT, end="\n")  # WWIV on Unix: lower case, LF
text("sfdoors", "SFDOORS.DAT", SFDOORS)
text("callinfo", "CALLINFO.BBS", CALLINFO)
text("door32", "door32.sys", DOOR32, end="\n")

# RemoteAccess 2.x: handle, AVATAR and the attribute byte in the larger user record. The caller
# does not want screen clearing (bit 1 clear), ANSI on (bit 3), more prompts (bit 2).
exitinfo("ra2", 2363, {
    "baud": 28800, "name": "Harriet Vole", "city": "Millbrook, VT",
    "bytes": {675: 0x0C, 676: 0x02, 2275: 1, 2276: 0},
    "words": {691: 100, 723: 25, 1293: 60},
    "strings": {507: "Quillfeather"},
}, dorinfo("Harriet", "Vole", "1", 100, 45))
# RemoteAccess 1.1x: the handle sits in the extension.
exitinfo("ra1", 1493, {
    "baud": 14400, "name": "Harriet Vole", "city": "Millbrook, VT",
    "bytes": {360: 0x0A},
    "words": {373: 80, 389: 23, 435: 45},
    "strings": {929: "Quillfeather"},
}, dorinfo("Harriet", "Vole", "1", 80, 45))
# QuickBBS 2.8x: RIP flag at 703; the caller wants screen clearing.
exitinfo("qbbs", 903, {
    "baud": 9600, "name": "Harriet Vole", "city": "Millbrook, VT",
    "bytes": {360: 0x0A, 703: 1},
    "words": {373: 50, 389: 24, 435: 45},
}, dorinfo("Harriet", "Vole", "1", 50, 45))
# Synchronet's record: trusted only up to the security word.
exitinfo("sbbs", 693, {
    "baud": 38400, "name": "HARRIET VOLE", "city": "MILLBROOK, VT",
    "bytes": {360: 0x08},
    "words": {373: 60, 389: 0x5A5A, 435: 0x7777},
}, [l.upper() for l in dorinfo("HARRIET", "VOLE", "1", 60, 45)])
