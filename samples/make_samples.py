#!/usr/bin/env python3
"""Writes the sample disc in disc/: three categories, seven programs, a picture of every kind.

The descriptions are written as the editor writes them (Windows-1251, CR LF). Bitmaps, JPEG and
GIF pictures are drawn by ImageMagick's `convert`; the metafiles are put together record by
record here, since no tool at hand writes them. Run it again after a change; disc/ is committed.
"""
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DISC = os.path.join(HERE, 'disc')


def write(rel, data):
    path = os.path.join(DISC, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    return path


def ansi(text):
    return text.encode('cp1251')


def description(folder, type_, name, tolm, file_, screenshot):
    text = ('[Info]\r\nType=%s\r\nName=%s\r\nTolm=%s\r\nScreenshot=%s\r\nFile=%s\r\n'
            % (type_, name, tolm, screenshot, file_))
    write(folder + '/program.tolm', ansi(text))


def convert(rel, *args, prefix=''):
    path = os.path.join(DISC, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(['convert', *args, prefix + path], check=True)


def scene(label, colour, extra=()):
    return ['-size', '320x240', 'gradient:%s-white' % colour, '-fill', 'black', '-stroke', 'black',
            '-draw', 'rectangle 20,20 300,60', '-fill', 'white', '-stroke', 'none',
            '-font', 'Liberation-Sans-Bold', '-pointsize', '22', '-draw', "text 32,50 '%s'" % label,
            '-fill', colour, '-stroke', 'black', '-draw', 'circle 160,150 160,90', *extra]


def wmf_placeable():
    """A placeable Windows metafile: a yellow board with a red ellipse and a blue square."""
    records = []

    def rec(function, *words):
        records.append(struct.pack('<IH', 3 + len(words), function) +
                       struct.pack('<%dh' % len(words), *words))

    def brush(colour):
        r, g, b = colour
        records.append(struct.pack('<IHHBBBBH', 7, 0x02FC, 0, r, g, b, 0, 0))

    rec(0x020B, 0, 0)            # SetWindowOrg(y, x)
    rec(0x020C, 300, 400)        # SetWindowExt(y, x)
    brush((250, 220, 80))
    rec(0x012D, 0)               # SelectObject(0)
    rec(0x041B, 300, 400, 0, 0)  # Rectangle(bottom, right, top, left)
    brush((210, 40, 40))
    rec(0x012D, 1)
    rec(0x0418, 260, 250, 40, 30)
    brush((40, 70, 200))
    rec(0x012D, 2)
    rec(0x041B, 250, 370, 110, 230)
    rec(0x0000)                  # end of file
    body = b''.join(records)
    max_record = max(len(r) // 2 for r in records)
    header = struct.pack('<HHHIHIH', 1, 9, 0x0300, (18 + len(body)) // 2, 3, max_record, 0)
    words = struct.unpack('<10H', struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 400, 300, 96, 0)[:20])
    checksum = 0
    for w in words:
        checksum ^= w
    placeable = struct.pack('<IHhhhhHIH', 0x9AC6CDD7, 0, 0, 0, 400, 300, 96, 0, checksum)
    return placeable + header + body


def emf():
    """An enhanced metafile: a green field, a white disc and a dark box."""
    records = []

    def brush(index, colour):
        r, g, b = colour
        records.append(struct.pack('<IIIIBBBBI', 39, 24, index, 0, r, g, b, 0, 0))

    def select(index):
        records.append(struct.pack('<III', 37, 12, index))

    def box(kind, l, t, r, b):
        records.append(struct.pack('<IIiiii', kind, 24, l, t, r, b))

    brush(1, (60, 160, 80))
    select(1)
    box(43, 0, 0, 400, 300)      # Rectangle
    brush(2, (250, 250, 250))
    select(2)
    box(42, 40, 40, 240, 240)    # Ellipse
    brush(3, (40, 40, 60))
    select(3)
    box(43, 260, 150, 370, 260)
    records.append(struct.pack('<IIIII', 14, 20, 0, 16, 20))  # EOF
    body = b''.join(records)
    header_size = 108
    total = header_size + len(body)
    header = struct.pack('<II4i4iIIIIHHIIIiiiiIIIii',
                         1, header_size,
                         0, 0, 399, 299,                # bounds, device units
                         0, 0, 10583, 7937,             # frame, 0.01 mm at 96 dpi
                         0x464D4520, 0x10000, total, len(records) + 1, 4, 0,
                         0, 0, 0,                       # description, palette entries
                         1024, 768, 271, 203,           # reference device: pixels, mm
                         0, 0, 0,                       # pixel format, OpenGL
                         271000, 203000)                # micrometres
    assert len(header) == header_size
    return header + body


def main():
    if os.path.isdir(DISC):
        shutil.rmtree(DISC)
    os.makedirs(DISC)
    write('autorun.ini', ansi('[autorun]\r\nname=Пример диска: сборник программ\r\n'))

    # Graphics
    description('Graphics/Paint', 'Графика', 'Рисовалка 2.0', 'Простой редактор рисунков',
                'install.sh', 'screen.bmp')
    convert('Graphics/Paint/screen.bmp', *scene('Paint 2.0', 'orange'), '-type', 'TrueColor',
            prefix='BMP3:')
    write('Graphics/Paint/install.sh',
          b'#!/bin/sh\n# A stand-in installer of the sample disc: it only says hello.\n'
          b'echo "Paint 2.0: nothing to install, this is a sample."\n')
    os.chmod(os.path.join(DISC, 'Graphics/Paint/install.sh'), 0o755)
    write('Graphics/Paint/memo.tolm', ansi(
        'Рисовалка 2.0 - простой редактор рисунков.\r\n\r\n'
        'Кисти, заливка, текст и слои.\r\nРаботает с BMP, JPEG и GIF.'))

    description('Graphics/Photos', 'Графика', 'Фотоальбом', 'Просмотр и подписи фотографий',
                'readme.txt', 'photo.jpg')
    convert('Graphics/Photos/photo.jpg', *scene('Photo album', 'skyblue'), '-quality', '85')
    write('Graphics/Photos/readme.txt', ansi('Фотоальбом\nПросмотр фотографий по папкам.\n'))
    write('Graphics/Photos/memo.tolm', ansi(
        'Фотоальбом показывает фотографии по папкам\nи хранит подписи к ним.\n\n'
        'Этот файл записан с переводами строк LF.'))

    description('Graphics/Icons', 'Графика', 'Набор значков', 'Четыреста значков для папок и файлов',
                'icons.txt', 'icon.ico')
    shutil.copy(os.path.join(HERE, '..', 'resources', 'vellix.ico'),
                os.path.join(DISC, 'Graphics/Icons/icon.ico'))
    write('Graphics/Icons/icons.txt', ansi('Набор значков: 400 значков в форматах ICO и PNG.\r\n'))

    # Games
    description('Games/Chess', 'Игры', 'Шахматы', 'Шахматы с компьютером', 'chess.txt', 'chess.gif')
    frames = []
    for i, colour in enumerate(('khaki', 'tan', 'peru')):
        convert('Games/Chess/frame%d.gif' % i, *scene('Chess, move %d' % (i + 1), colour))
        frames.append(os.path.join(DISC, 'Games/Chess/frame%d.gif' % i))
    subprocess.run(['convert', '-delay', '50', '-loop', '0', *frames,
                    os.path.join(DISC, 'Games/Chess/chess.gif')], check=True)
    for f in frames:
        os.remove(f)
    write('Games/Chess/chess.txt', ansi('Шахматы: правила и управление.\r\n'))
    write('Games/Chess/memo.tolm', ansi(
        'Шахматы с компьютером.\r\nДесять уровней сложности, подсказки и разбор партий.'))

    description('Games/Cards', 'Игры', 'Пасьянс', 'Двенадцать пасьянсов в одной программе',
                'rules.txt', 'cards.wmf')
    write('Games/Cards/cards.wmf', wmf_placeable())
    write('Games/Cards/rules.txt', ansi('Пасьянс: правила двенадцати раскладов.\r\n'))
    write('Games/Cards/memo.tolm', b'')  # an empty long description: the short one is shown

    # Utilities
    description('Utilities/Archiver', 'Утилиты', 'Архиватор', 'Упаковка файлов в архивы',
                'setup\\setup.txt', 'archiver.emf')
    write('Utilities/Archiver/archiver.emf', emf())
    write('Utilities/Archiver/setup/setup.txt', ansi('Архиватор: установка не нужна.\r\n'))
    write('Utilities/Archiver/memo.tolm', ansi(
        'Архиватор упаковывает файлы и папки.\r\nЗапускаемый файл лежит в подпапке setup.'))

    description('Utilities/Defrag', 'Утилиты', 'Дефрагментатор',
                'Файл этой программы на диск не попал', 'defrag.exe', '')


if __name__ == '__main__':
    sys.exit(main())
