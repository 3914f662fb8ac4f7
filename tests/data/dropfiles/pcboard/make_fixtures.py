#!/usr/bin/env python3
"""Writes the PCBoard fixtures of this folder: PCBOARD.SYS, PCBOARD.DAT, the user file USERS
(three 400-byte records, the caller's is number 2) and USERS.SYS (version 1500, 285 bytes).

Bytes the door neither reads nor writes hold a pattern, so a test sees any byte that moves.
Run it from anywhere; it writes next to itself."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def pattern(size, seed):
    return bytearray((seed + 7 * i) & 0xFF for i in range(size))


def put(record, offset, value):
    record[offset:offset + len(value)] = value


def text(value, width, pad=b' '):
    return value.encode('cp437').ljust(width, pad)[:width]


def i16(value):
    return struct.pack('<h', value)


def u16(value):
    return struct.pack('<H', value)


def i32(value):
    return struct.pack('<i', value)


def pcboard_sys():
    r = pattern(128, 1)
    put(r, 0, b'-1')            # display on the local screen
    put(r, 2, b' 0')            # printer
    put(r, 4, b'-1')            # page bell
    put(r, 6, b' 0')            # caller alarm
    put(r, 8, b' ')             # sysop next
    put(r, 9, b'-1')            # error-correcting link
    put(r, 11, b'Y')            # graphics
    put(r, 12, b'A')
    put(r, 13, text('38400', 5))
    put(r, 18, text('14400', 5))
    put(r, 23, i16(2))          # user record number
    put(r, 25, text('JOHN', 15))
    put(r, 40, text('SECRET', 12))
    put(r, 52, i16(16 * 60 + 5))
    put(r, 54, i16(15))         # minutes used
    put(r, 56, b'16:05')
    put(r, 61, i16(90))         # time limit
    put(r, 63, i16(2048))
    put(r, 65, b'1')
    put(r, 80, b'AB  ')
    put(r, 84, text('JOHN Q PUBLIC', 25))
    put(r, 109, i16(60))        # minutes left
    r[111] = 1                  # node
    put(r, 125, b'2')           # port
    return r


def pcboard_dat():
    lines = ['*** PCBoard Version 14.5 data file ***']
    lines += ['line %d' % n for n in range(2, 121)]
    lines[29 - 1] = 'USERS'
    lines[78 - 1] = '0'
    return ('\r\n'.join(lines) + '\r\n').encode('cp437')


def user_record(seed, city, name_date):
    r = pattern(400, seed)
    put(r, 25, text(city, 24))
    put(r, 61, text('217-555-3434', 13))
    put(r, 74, text('217-555-1212', 13))
    put(r, 87, name_date)
    put(r, 98, b'Y')
    put(r, 99, b'Z')
    put(r, 101, b'941220')
    r[107] = 110                # security level
    put(r, 108, i16(42))        # times on
    r[110] = 24                 # page length
    put(r, 111, i16(3))
    put(r, 113, i16(25))
    put(r, 123, text('Likes herbal tea', 30))
    put(r, 183, i16(30))        # minutes used today
    put(r, 185, b'991231')
    return r


def users_sys():
    r = pattern(285, 3)
    put(r, 0, i16(1500))
    r[39] = 1
    put(r, 40, text('JOHN Q PUBLIC', 26, b'\0'))
    put(r, 66, text('SPRINGFIELD, IL', 25, b'\0'))
    put(r, 91, text('SECRET', 13, b'\0'))
    put(r, 104, text('217-555-3434', 14))
    put(r, 118, text('217-555-1212', 14))
    put(r, 134, text('16:20', 6))   # the time of day the tests' clock shows
    r[140] = 1                      # expert
    put(r, 141, b'Z')
    put(r, 145, i16(110))
    put(r, 147, i16(42))
    r[149] = 24
    put(r, 150, i16(3))
    put(r, 152, i16(25))
    put(r, 158, text('Likes herbal tea', 31, b'\0'))
    put(r, 220, i16(30))
    put(r, 222, u16(36524))         # day number of 31 December 1999
    put(r, 254, i32(11))
    put(r, 258, b'1')
    put(r, 259, text('DOC', 26))
    return r


def main():
    files = {
        'PCBOARD.SYS': pcboard_sys(),
        'PCBOARD.DAT': pcboard_dat(),
        'USERS': user_record(11, 'CHAMPAIGN, IL', b'940101') +
                 user_record(22, 'SPRINGFIELD, IL', b'941221') +
                 user_record(33, 'URBANA, IL', b'940202'),
        'USERS.SYS': users_sys(),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(bytes(data))


if __name__ == '__main__':
    main()
