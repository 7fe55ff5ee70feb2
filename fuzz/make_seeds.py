#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/.

Run again after changing it; the files are committed. Each seed is a valid
input or one of the hostile shapes the target must survive.
"""
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAGIC = struct.pack('<q', 0xC17D4BB8)
IMAGE_SIZE = 64  # the trailer target puts this many bytes before its input

TEXTS = ['Orvexa股票', 'orvexa.exe', 'install.ico', 'Orvexa信息技术有限公司',
         'orvexa_setup.exe', 'unInstall.ico', '1.0.0']  # trailer order


def put(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def zip_of(entries):
    """entries: (name, data, mode or None, compressed)"""
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        for name, data, mode, compressed in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
            info.compress_type = zipfile.ZIP_DEFLATED if compressed else zipfile.ZIP_STORED
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            z.writestr(info, data)
    return out.getvalue()


def trailer(texts, zip_size, zip_offset, lengths=None):
    out = MAGIC
    for i, text in enumerate(texts):
        raw = text.encode('utf-8')
        length = lengths[i] if lengths and i < len(lengths) and lengths[i] is not None else len(raw)
        out += struct.pack('<q', length) + raw
    return out + struct.pack('<qq', zip_size, zip_offset)


def trailer_seeds():
    archive = zip_of([('orvexa.exe', b'#!/bin/sh\n', 0o100755, False)])
    offset = IMAGE_SIZE + 8
    valid = b'\0' * 8 + archive + trailer(TEXTS, len(archive), offset)
    put('fuzz_trailer', 'valid', valid)
    put('fuzz_trailer', 'truncated_in_trailer', valid[:-11])
    put('fuzz_trailer', 'forged_text_length',
        b'\0' * 8 + archive + trailer(TEXTS, len(archive), offset, [None, 1 << 40]))
    put('fuzz_trailer', 'forged_archive_size',
        b'\0' * 8 + archive + trailer(TEXTS, 1 << 31, offset))
    put('fuzz_trailer', 'marker_twice',
        b'\0' * 8 + archive + MAGIC + trailer(['', 'a\0b', '', '', '', '', ''], len(archive), offset))


def config_seeds():
    keys = ['AppChineseName', 'AppName', 'SetupName', 'Version', 'Publisher', 'InstallIcon',
            'UnInstallIcon']
    values = ['Orvexa股票', 'orvexa.exe', 'orvexa_setup.exe', '1.0.0', 'Orvexa信息技术有限公司',
              'install.ico', 'unInstall.ico']
    body = ''.join('  <%s>%s</%s>\n' % (k, v, k) for k, v in zip(keys, values))
    put('fuzz_config_xml', 'valid',
        ('<?xml version="1.0" encoding="UTF-8"?>\n<Config>\n%s</Config>\n' % body).encode())
    put('fuzz_config_xml', 'nested_and_repeated',
        b'<a><b><AppName>x.exe</AppName><Other>o</Other></b><AppName>y.exe</AppName>'
        b'<Version><![CDATA[2.0]]></Version></a>')
    put('fuzz_config_xml', 'child_in_value', b'<c><Publisher>p<i>x</i></Publisher></c>')
    put('fuzz_config_xml', 'entities',
        b'<?xml version="1.0"?><!DOCTYPE c [<!ENTITY e "&#x41;&amp;">]>'
        b'<c><AppName>&e;&e;&#20013;</AppName></c>')
    put('fuzz_config_xml', 'unclosed', b'<c><SetupName>s</SetupName><Version>1')


def extract_seeds():
    put('fuzz_extract', 'plain', zip_of([
        ('bin/', b'', 0o40755, False),
        ('bin/orvbrowser.exe', b'b' * 300, 0o100755, True),
        ('数据/行情.dat', b'quotes', None, False),
        ('orvexa.exe', b'#!/bin/sh\n', 0o100755, False)]))
    put('fuzz_extract', 'dotdot', zip_of([('a.txt', b'a', None, False),
                                          ('../x', b'x', None, False)]))
    put('fuzz_extract', 'absolute', zip_of([('/abs/x', b'x', None, False)]))
    put('fuzz_extract', 'backslash', zip_of([('a\\..\\..\\x', b'x', None, False),
                                             ('C:\\x', b'x', None, False)]))
    put('fuzz_extract', 'link_out_then_through', zip_of([
        ('out', b'../outside', 0o120777, False),
        ('out/x', b'x', None, False)]))
    put('fuzz_extract', 'link_inside', zip_of([
        ('d/', b'', 0o40755, False),
        ('l', b'd', 0o120777, False),
        ('l/y', b'y', None, False)]))
    put('fuzz_extract', 'empty', zip_of([]))
    damaged = bytearray(zip_of([('a', b'first', None, False), ('b', b'middle entry', None, False),
                                ('c', b'last', None, False)]))
    at = damaged.find(b'middle entry')
    damaged[at] ^= 0x20
    put('fuzz_extract', 'crc_error_in_middle', bytes(damaged))


def bridge_seeds():
    # The target reads its choices from these bytes (integers from the end,
    # texts from the front); a few varied ones are enough to start from.
    put('fuzz_bridge_messages', 'execute_js_callback', bytes([0, 1, 2, 3, 1, 0, 2]) + b'{"again":true}' + bytes([0, 3, 0, 2, 1, 0, 2, 1, 2]))
    put('fuzz_bridge_messages', 'call_js_function', b'obj\x00{"a":[1,2]}' + bytes([4, 0, 1, 2, 0, 1, 2, 3, 1, 1, 4, 2]))
    put('fuzz_bridge_messages', 'caller', b'caller{"name":"x"}' + bytes(range(0, 40, 3)))
    put('fuzz_bridge_messages', 'other_name', b'Unknown\xff\xfe' + bytes(range(255, 200, -5)))


if __name__ == '__main__':
    bridge_seeds()
    trailer_seeds()
    config_seeds()
    extract_seeds()
