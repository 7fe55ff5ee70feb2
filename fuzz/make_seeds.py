#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/ and
their dictionaries into fuzz/<target>.dict.

Run again after changing it; the files are committed. Each seed is a valid
input or one of the hostile shapes the target must survive.
"""
import io
import os
import shutil
import struct
import zipfile
import zlib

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


def raw_zip(entries, total=None, tail=b''):
    """A ZIP archive written field by field, so that a seed can hold what no
    tool writes. Each entry is a dict: name (bytes), data (the content),
    method (0 stored, 8 deflated, else kept as given, data stored as is),
    mode (Unix mode or None), flags, extra (bytes), and overrides of the
    declared crc, csize and usize (both headers) or cd_usize (central
    directory only)."""
    local = b''
    central = b''
    for e in entries:
        data = e.get('data', b'')
        method = e.get('method', 0)
        stored = zlib.compress(data, 9)[2:-4] if method == 8 else data
        crc = e.get('crc', zlib.crc32(data) & 0xffffffff)
        csize = e.get('csize', len(stored))
        usize = e.get('usize', len(data))
        flags = e.get('flags', 0)
        extra = e.get('extra', b'')
        name = e['name']
        mode = e.get('mode')
        made_by = (3 << 8 | 20) if mode is not None else 20
        external = (mode << 16) if mode is not None else 0
        offset = len(local)
        local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, flags, method, 0x1861, 0x5822,
                             crc, csize, usize, len(name), len(extra)) + name + extra + stored
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, made_by, 20, flags, method,
                               0x1861, 0x5822, crc, csize, e.get('cd_usize', usize), len(name),
                               len(extra), 0, 0, 0, external, offset) + name + extra
    count = len(entries) if total is None else total
    eocd = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(central), len(local), 0)
    return local + central + eocd + tail


def extract_seeds():
    """The same seeds for the archive target in memory and the one on disk:
    valid archives, and one for every way reading, checking or placing fails."""
    seeds = {}
    seeds['plain'] = zip_of([
        ('bin/', b'', 0o40755, False),
        ('bin/orvbrowser.exe', b'b' * 300, 0o100755, True),
        ('数据/行情.dat', b'quotes', None, False),
        ('orvexa.exe', b'#!/bin/sh\n', 0o100755, False)])
    seeds['dotdot'] = zip_of([('a.txt', b'a', None, False), ('../x', b'x', None, False)])
    seeds['absolute'] = zip_of([('/abs/x', b'x', None, False)])
    seeds['backslash'] = zip_of([('a\\..\\..\\x', b'x', None, False), ('C:\\x', b'x', None, False)])
    seeds['link_out_then_through'] = zip_of([
        ('out', b'../outside', 0o120777, False),
        ('out/x', b'x', None, False)])
    seeds['link_inside'] = zip_of([
        ('d/', b'', 0o40755, False),
        ('l', b'd', 0o120777, False),
        ('l/y', b'y', None, False)])
    seeds['empty'] = zip_of([])
    damaged = bytearray(zip_of([('a', b'first', None, False), ('b', b'middle entry', None, False),
                                ('c', b'last', None, False)]))
    at = damaged.find(b'middle entry')
    damaged[at] ^= 0x20
    seeds['crc_error_in_middle'] = bytes(damaged)

    text = b'price volume open close ' * 40
    seeds['not_a_zip'] = b'PK\x03\x04 this is not a zip archive at all'
    seeds['names_gbk_and_utf8'] = raw_zip([
        {'name': '行情/上海.dat'.encode('gbk'), 'data': b'gbk'},
        {'name': '行情/深圳.dat'.encode('utf-8'), 'data': b'utf8', 'flags': 0x0800},
        {'name': b'\xff\xfe\xc0\xaf', 'data': b'neither'}])
    seeds['modes'] = raw_zip([
        {'name': b'bin/', 'mode': 0o40000},
        {'name': b'bin/tool', 'data': b'\x7fELF\x02\x01', 'mode': 0o104777},
        {'name': b'bin/script', 'data': b'#!/bin/sh\n'},
        {'name': b'UnInstall.exe', 'data': b'MZ', 'mode': 0o100600},
        {'name': b'open/', 'mode': 0o40777},
        {'name': b'open/shared.txt', 'data': b's', 'mode': 0o100666}])
    seeds['deflated_crc_error'] = raw_zip([
        {'name': b'a.txt', 'data': text, 'method': 8, 'crc': 0x12345678}])
    seeds['deflate_truncated'] = raw_zip([
        {'name': b'a.txt', 'data': text, 'method': 8, 'csize': 20}])
    seeds['stored_sizes_differ'] = raw_zip([
        {'name': b'a.txt', 'data': b'0123456789', 'usize': 11}])
    seeds['deflate_ratio_impossible'] = raw_zip([
        {'name': b'a.txt', 'data': text, 'method': 8, 'usize': 50 << 20}])
    seeds['declared_larger_than_memory'] = raw_zip([
        {'name': b'small.txt', 'data': b'before'},
        {'name': b'big.bin', 'data': text, 'method': 8, 'cd_usize': 200 << 20}])
    seeds['unknown_method'] = raw_zip([
        {'name': b'a.bz2', 'data': b'BZh91AY&SY', 'method': 12}])
    seeds['encrypted'] = raw_zip([
        {'name': b'secret.txt', 'data': b'\x00' * 12 + b'secret', 'flags': 0x0001}])
    seeds['file_then_folder'] = raw_zip([
        {'name': b'a', 'data': b'file'},
        {'name': b'a/b', 'data': b'inside a file'}])
    seeds['folder_then_file'] = raw_zip([
        {'name': b'a/', 'mode': 0o40755},
        {'name': b'a', 'data': b'file over a folder'}])
    seeds['same_file_twice'] = raw_zip([
        {'name': b'x.txt', 'data': b'first'},
        {'name': b'./x.txt', 'data': b'second, longer'}])
    seeds['more_entries_declared'] = raw_zip([{'name': b'only.txt', 'data': b'one'}], total=3)
    # Found by the archive target: progress went beyond the whole declared.
    seeds['no_entries_declared'] = raw_zip([
        {'name': b'a.txt', 'data': b'a'}, {'name': b'b.txt', 'data': b'b'}], total=0)
    seeds['fewer_entries_declared'] = raw_zip([
        {'name': b'a.txt', 'data': b'a'}, {'name': b'b.txt', 'data': b'b'}], total=1)
    seeds['link_too_long'] = raw_zip([
        {'name': b'long', 'data': b'a/' * 2100, 'mode': 0o120777}])
    seeds['link_absolute'] = raw_zip([{'name': b'abs', 'data': b'/etc/passwd', 'mode': 0o120777}])
    seeds['link_deflated'] = raw_zip([
        {'name': b'd/target', 'data': b't'},
        {'name': b'd/link', 'data': b'target', 'method': 8, 'mode': 0o120777}])
    seeds['zip64_extra'] = raw_zip([
        {'name': b'z.txt', 'data': b'zip64', 'csize': 0xffffffff, 'usize': 0xffffffff,
         'extra': struct.pack('<HHQQ', 1, 16, 5, 5)}])
    seeds['extra_longer_than_file'] = raw_zip([
        {'name': b'e.txt', 'data': b'e', 'extra': struct.pack('<HH', 0x7075, 0xfff0)}])
    seeds['data_descriptor'] = raw_zip([
        {'name': b'dd.txt', 'data': text, 'method': 8, 'flags': 0x0008}])
    seeds['comment_and_tail'] = raw_zip([{'name': b't.txt', 'data': b't'}], tail=b'trailing')
    # The archive target flags these: the check before unpacking and the
    # unpacking disagreed about them.
    seeds['file_named_as_the_folder'] = raw_zip([
        {'name': b'a.txt', 'data': b'a'}, {'name': b'sub/..', 'data': b'x'}])
    seeds['link_back_in_through_the_folder_name'] = raw_zip([
        {'name': b'a/', 'mode': 0o40755},
        {'name': b'a/l', 'data': b'../../Orvexa/x', 'mode': 0o120777}])
    seeds['link_through_the_checks_folder_name'] = raw_zip([
        {'name': b'a/', 'mode': 0o40755},
        {'name': b'a/l', 'data': b'../../install-root/x', 'mode': 0o120777}])
    for name, data in seeds.items():
        put('fuzz_extract', name, data)
        put('fuzz_extract_disk', name, data)
    # What only a file system shows: the links the disk target keeps in its
    # folder, and names that differ only in case.
    put('fuzz_extract_disk', 'through_links_on_disk', raw_zip([
        {'name': b'ok.txt', 'data': b'ok'},
        {'name': b'data/evil.txt', 'data': b'evil'}]))
    put('fuzz_extract_disk', 'onto_a_link_on_disk', raw_zip([
        {'name': b'sub/ok.txt', 'data': b'ok'},
        {'name': b'sub/dangling.txt', 'data': b'evil'}]))
    put('fuzz_extract_disk', 'case_clash', raw_zip([
        {'name': b'Data/A.txt', 'data': b'upper'},
        {'name': b'data/a.txt', 'data': b'lower'}]))


# The bridge target's input, step by step (fuzz_bridge_messages.cpp).
def b_int_pending(index):
    return bytes([0, 0, index])


def b_int_frame(index):  # 0: 100, 1: 200, 2: 300, 3: 400, 4: -1, 5: the wide frame's low bits
    return bytes([0, 1, index])


def b_int_small(value):
    return bytes([0, 2, value + 128])


def b_bool(value):
    return bytes([1, 1 if value else 0])


FUNCTIONS = ['obj', 'arr', 'num', 'str', 'nul', 'date', 'fun', 'thrower', 'cyclic', 'caller',
             'tamper', '', 'unregistered', 'OBJ', 'obj ', 'promise', 'rejects']
JSON_TEXTS = ['{}', 'null', '[1,2,3]', 'true', '{"again":true}', '{"name":"x"}',
              '{"again":true,"name":"caller"}']


def b_function(name):
    return bytes([2, FUNCTIONS.index(name)])


def b_json(text):
    if text in JSON_TEXTS:
        return bytes([3, JSON_TEXTS.index(text)])
    return bytes([3, 0x80]) + text.encode() + b'\0'


# Step codes: a message to browser 1 (any byte below 0xf0) or 2 (0xf0), a new
# call from a page (0xfc, then the page), a new page in the child frame (0xfe).
def b_message(name_index, *args, browser2=False):
    return bytes([0xf0 if browser2 else 0, name_index, len(args)]) + b''.join(args)


def b_raw_message(name, *args):
    return bytes([0, 0x80]) + name + b'\0' + bytes([len(args)]) + b''.join(args)


def answer(*args, browser2=False):
    return b_message(0, *args, browser2=browser2)


def call_js(*args, browser2=False):
    return b_message(1, *args, browser2=browser2)


def bridge_seeds():
    # The first byte moves the call id counter: 0 to the largest id, 5 onto a
    # pending id, 7 leaves it.
    keep = bytes([7])
    put('fuzz_bridge_messages', 'answer_again',
        keep + answer(b_int_pending(0), b_bool(True), b_json('{"again":true}')) +
        answer(b_int_pending(7), b_bool(True), b_json('null')))
    put('fuzz_bridge_messages', 'answer_twice_and_unknown_id',
        keep + answer(b_int_small(0), b_bool(False), b_json('not json')) +
        answer(b_int_small(0), b_bool(True), b_json('{}')) +
        answer(b_int_small(-3), b_bool(True), b_json('{}')))
    put('fuzz_bridge_messages', 'answer_missing_and_mistyped_arguments',
        keep + answer() + answer(b_json('{}'), bytes([4]) + bytes(8), bytes([5])))
    steps = [call_js(b_function(name), b_json('{"name":"x"}'), b_int_small(5), b_int_frame(frame))
             for name, frame in [('obj', 4), ('arr', 0), ('num', 1), ('str', 3), ('nul', 4),
                                 ('date', 4), ('fun', 4), ('thrower', 1), ('cyclic', 4)]]
    # An input has at most eight steps.
    put('fuzz_bridge_messages', 'call_each_page_function', keep + b''.join(steps[:8]))
    put('fuzz_bridge_messages', 'call_page_function_cyclic', keep + b''.join(steps[8:]))
    put('fuzz_bridge_messages', 'frames_and_browsers',
        keep + call_js(b_function('obj'), b_json('[1,2,3]'), b_int_small(1), b_int_frame(2)) +
        call_js(b_function('obj'), b_json('{}'), b_int_small(2), b_int_frame(5)) +
        call_js(b_function('obj'), b_json('{}'), b_int_small(3), b_int_frame(3)) +
        call_js(b_function('obj'), b_json('{}'), b_int_small(4), b_int_frame(3), browser2=True) +
        call_js(b_function('unregistered'), b_json('{}'), b_int_small(4), b_int_frame(4)))
    put('fuzz_bridge_messages', 'caller_and_wrap',
        bytes([0]) + call_js(b_function('caller'), b_json('{"name":"x"}'), b_int_small(9),
                             b_int_frame(4)) +
        call_js(b_function('caller'), b_json('{"again":true,"name":"caller"}'), b_int_small(9),
                b_int_frame(1)) +
        answer(b_int_pending(0), b_bool(True), b_json('{"again":true}')))
    put('fuzz_bridge_messages', 'caller_onto_a_pending_id',
        bytes([5]) + call_js(b_function('caller'), b_json('{}'), b_int_small(1), b_int_frame(4)) +
        answer(b_int_pending(3), b_bool(True), b_json('{"again":true}')))
    put('fuzz_bridge_messages', 'echo_a_lone_surrogate',
        keep + call_js(b_function('obj'), bytes([3, 8]), b_int_small(2), b_int_frame(1)))
    put('fuzz_bridge_messages', 'tamper_then_use_the_child',
        keep + call_js(b_function('tamper'), b_json('{}'), b_int_small(1), b_int_frame(1)) +
        call_js(b_function('obj'), b_json('{}'), b_int_small(2), b_int_frame(1)) +
        answer(b_int_pending(2), b_bool(True), b_json('{}')))
    put('fuzz_bridge_messages', 'reload_child_and_calls_from_pages',
        keep + bytes([0xfc, 0]) + bytes([0xfc, 3]) + bytes([0xfe]) +
        answer(b_int_pending(2), b_bool(True), b_json('{}')) +
        call_js(b_function('obj'), b_json('{}'), b_int_small(2), b_int_frame(1)))
    put('fuzz_bridge_messages', 'promises',
        keep + call_js(b_function('promise'), b_json('{"name":"x"}'), b_int_small(3),
                       b_int_frame(4)) +
        call_js(b_function('rejects'), b_json('{}'), b_int_small(4), b_int_frame(1)) +
        call_js(b_function('promise'), b_json('not json'), b_int_small(5), b_int_frame(3),
                browser2=True))
    put('fuzz_bridge_messages', 'reload_child_with_calls_waiting',
        keep + bytes([0xfc, 1]) + bytes([0xfe]) +
        answer(b_int_pending(0), b_bool(True), b_json('{}')))
    put('fuzz_bridge_messages', 'other_names',
        keep + b_message(2, b_json('x'), b_json('{}'), b_int_small(0)) +
        b_message(3, b_json('{}'), b_int_small(1)) + b_message(4, b_bool(True)) +
        b_raw_message(b'executeJsCallback', b_int_small(0), b_bool(True), b_json('{}')) +
        b_raw_message(b'Unknown\xff\xfe'))


def record_seeds():
    """Records of the small installation fuzz_install_record upgrades."""
    import zlib
    head = b'orvexa_setup record 1\n'
    product = (b'product\tOrvexa%E8%82%A1%E7%A5%A8\nprogram\torvexa.exe\n'
               b'setup\torvexa_setup.exe\nversion\t1.0.0\npublisher\tOrvexa\n'
               b'icon\tinstall.ico\nuninstall-icon\tunInstall.ico\n'
               b'options\tdesktop-shortcut\tstart-menu\ncreated-folder\tyes\n'
               b'created-parents\t0\n')

    def f(path, content):
        return b'file\t%d\t%08x\t%s\n' % (len(content), zlib.crc32(content), path)

    def record(lines):
        count = sum(1 for line in lines if line.startswith((b'file\t', b'dir\t')))
        return head + product + b''.join(lines) + b'end\t%d\n' % count

    good = [b'dir\tlib\n', b'dir\t%E6%95%B0%E6%8D%AE\n', f(b'orvexa.exe', b'old program'),
            f(b'lib/a.dll', b'old library'),
            f('数据/行情.dat'.encode(), b'quotes')]
    put('fuzz_install_record', 'sound', record(good))
    put('fuzz_install_record', 'changed_file', record([f(b'orvexa.exe', b'other')]))
    put('fuzz_install_record', 'climbs_out', record([f(b'../outside/victim.txt', b'x'),
                                                     b'dir\t../outside\n']))
    put('fuzz_install_record', 'absolute', record([f(b'/tmp/victim', b'x')]))
    put('fuzz_install_record', 'through_a_link', record([
        f(b'shared/a.dll', b'old library'), b'dir\tshared\n']))
    put('fuzz_install_record', 'escaped', record([f(b'%2E%2E/outside/a.dll', b'old library')]))
    put('fuzz_install_record', 'cut_short', record(good)[:-9])
    put('fuzz_install_record', 'count_wrong', record(good).replace(b'end\t5', b'end\t9'))


def dictionaries():
    zip_tokens = [
        b'PK\x03\x04', b'PK\x01\x02', b'PK\x05\x06', b'PK\x06\x06', b'PK\x06\x07', b'PK\x07\x08',
        b'\x14\x00', b'\x2d\x00', b'\x14\x03', b'\x00\x08', b'\x08\x00', b'\x01\x00', b'\x09\x00',
        b'\x0c\x00', b'\x0e\x00', b'\x63\x00', b'\xff\xff', b'\xff\xff\xff\xff',
        b'\x01\x00\x10\x00', b'up', b'UT', b'ux', b'\x00\x00\xed\x81', b'\x00\x00\xff\xa1',
        b'\x00\x00\xedA', b'\x00\x00\xb6\x81', b'\x00\x00\xff\x89', b'\x7fELF', b'#!', b'../',
        b'..', b'./', b'/', b'\\', b'C:', b'orvexa.exe', b'UnInstall.exe', b'\xd6\xd0\xce\xc4',
        b'\xe4\xb8\xad', b'\xc0\xaf', b'\x00']
    bridge_tokens = [b'ExecuteJsCallback', b'CallJsFunction', b'CallCppFunction',
                     b'ExecuteCppCallback', b'FocusedNodeChanged'] + \
        [f.encode() for f in FUNCTIONS if f] + \
        [b'{"again":true}', b'"again"', b'"name"', b'{}', b'[]', b'null', b'true', b'false',
         b'"\\ud800"', b'\\u0000', b'1e400', b'-0', b'\xff\xfe', b'\xed\xa0\x80']

    def write(target, tokens):
        with open(os.path.join(HERE, target + '.dict'), 'w') as f:
            f.write('# libFuzzer dictionary, written by make_seeds.py\n')
            for token in tokens:
                f.write('"%s"\n' % ''.join(
                    chr(b) if 0x20 <= b < 0x7f and b not in (0x22, 0x5c) else '\\x%02X' % b
                    for b in token))
    write('fuzz_extract', zip_tokens)
    write('fuzz_extract_disk', zip_tokens)
    write('fuzz_bridge_messages', bridge_tokens)
    write('fuzz_install_record', [b'orvexa_setup record 1', b'file\t', b'dir\t', b'end\t', b'registered\t',
                                  b'options\t', b'created-folder\t', b'created-parents\t',
                                  b'yes', b'no', b'..', b'/', b'%2E', b'%2F', b'%00', b'%',
                                  b'shared', b'lib', b'orvexa.exe', b'00000000', b'\t', b'\n'])


if __name__ == '__main__':
    # The corpora written here are replaced whole.
    for target in ('fuzz_extract', 'fuzz_extract_disk', 'fuzz_bridge_messages',
                   'fuzz_install_record'):
        shutil.rmtree(os.path.join(HERE, 'corpus', target), ignore_errors=True)
    bridge_seeds()
    trailer_seeds()
    config_seeds()
    extract_seeds()
    record_seeds()
    dictionaries()
