// A Python script that patches an ISO 9660 image made in a test, as an
// attacker would: it finds a directory record by its path in the primary
// or the Joliet tree and changes its bytes in place.
//
//   python3 -c kIsoPatch IMAGE TREE PATH OP [ARG...]
//     TREE   iso | joliet
//     PATH   a path of ISO names without versions ("DIR/A.TXT"), any case
//     OP     extent-of-parent       the record points at its parent's directory
//            extent-of PATH2        ... at the directory or data of PATH2
//            record-length N        its length byte says N
//            name-length-0          its name is of no bytes (the record keeps its length)
//            name-bytes OLD NEW     OLD in its name becomes NEW (hex, of one length)
//            record-year N          its recording date's year says 1900 + N
//            bytes OLD NEW          OLD becomes NEW (each given in hex, of one length):
//                                   in the system use area of an ISO record (Rock
//                                   Ridge), anywhere in a Joliet one
//   python3 -c kIsoPatch IMAGE raw BIN   the image as a MODE1/2352 BIN
#pragma once

namespace vellum::mkcat::testing {

inline constexpr const char* kIsoPatch = R"PY(
import struct, sys
path, tree = sys.argv[1], sys.argv[2]
img = bytearray(open(path, 'rb').read())
S = 2048

def le(o): return struct.unpack_from('<I', img, o)[0]

def root():
    n = 16
    while img[n*S+1:n*S+6] == b'CD001' and img[n*S] != 255:
        t = img[n*S]
        esc = bytes(img[n*S+88:n*S+91])
        if (tree == 'iso' and t == 1) or (tree == 'joliet' and t == 2 and esc in (b'%/@', b'%/C', b'%/E')):
            return n*S + 156
        n += 1
    raise SystemExit('no such tree')

def name_of(o):
    raw = bytes(img[o+33:o+33+img[o+32]])
    name = raw.decode('utf-16-be') if tree == 'joliet' else raw.decode('latin-1')
    return name.split(';')[0].rstrip('.').upper()

def records(o):
    ext, size = le(o+2), le(o+10)
    for s in range(ext, ext + (size + S - 1) // S):
        p = s*S
        while p < (s+1)*S and img[p] != 0:
            if img[p+32] != 1 or img[p+33] > 1:
                yield p
            p += img[p]

def find(parts):
    o, parent = root(), None
    for part in parts:
        parent = o
        o = next(r for r in records(o) if name_of(r) == part.upper())
    return o, parent

def set_extent(o, ext, size):
    struct.pack_into('<I', img, o+2, ext); struct.pack_into('>I', img, o+6, ext)
    struct.pack_into('<I', img, o+10, size); struct.pack_into('>I', img, o+14, size)

if tree == 'raw':
    out = open(sys.argv[3], 'wb')
    for i in range(len(img) // S):
        a = i + 150
        bcd = lambda n: ((n // 10) << 4) | (n % 10)
        out.write(b'\0' + b'\xff'*10 + b'\0' + bytes([bcd(a//4500), bcd(a//75 % 60), bcd(a % 75), 1]))
        out.write(img[i*S:(i+1)*S] + b'\0'*288)
    raise SystemExit(0)

o, parent = find([p for p in sys.argv[3].split('/') if p])
op, args = sys.argv[4], sys.argv[5:]
if op == 'extent-of-parent':
    set_extent(o, le(parent+2), le(parent+10))
elif op == 'extent-of':
    t, _ = find([p for p in args[0].split('/') if p])
    set_extent(o, le(t+2), le(t+10))
elif op == 'record-length':
    img[o] = int(args[0])
elif op == 'name-length-0':
    img[o+32] = 0
elif op == 'name-bytes':
    old, new = bytes.fromhex(args[0]), bytes.fromhex(args[1])
    at = img.find(old, o + 33, o + 33 + img[o+32])
    if at < 0 or len(old) != len(new): raise SystemExit('bytes not in the name')
    img[at:at+len(old)] = new
elif op == 'record-year':
    img[o+18] = int(args[0])
elif op == 'bytes':
    old, new = bytes.fromhex(args[0]), bytes.fromhex(args[1])
    su = o + 33 + img[o+32] + (1 - img[o+32] % 2)  # the system use area, after the name
    at = img.find(old, su if tree == 'iso' else o, o + img[o])
    if at < 0 or len(old) != len(new): raise SystemExit('bytes not in the record')
    img[at:at+len(old)] = new
open(path, 'wb').write(img)
)PY";

}  // namespace vellum::mkcat::testing
