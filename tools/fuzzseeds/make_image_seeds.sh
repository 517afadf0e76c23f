#!/usr/bin/env bash
# Writes the seed files of the page-image fuzzers (fuzz/corpus/imaging_tiff_fuzzer,
# imaging_bmp_fuzzer and qmpix_fuzzer): small pages of every pixel kind, compression and layout the
# readers take, and a few they refuse. Drawn by Pillow; libtiff's tools then make the layouts
# Pillow does not write (bottom-left orientation, separate planes, one row per strip). Rerunning
# gives the same bytes.
#   tools/fuzzseeds/make_image_seeds.sh [fuzz/corpus]
set -euo pipefail
out=${1:-fuzz/corpus}
tiff=$out/imaging_tiff_fuzzer
bmp=$out/imaging_bmp_fuzzer
pix=$out/qmpix_fuzzer
mkdir -p "$tiff" "$bmp" "$pix"

/usr/bin/python3 - "$tiff" "$bmp" "$pix" <<'PY'
import sys
from PIL import Image, ImageDraw

tiff, bmp, pix = sys.argv[1:4]

def page(mode, size=(40, 24), shift=0):
    # A staff-like page: five lines and a filled note head, on white.
    image = Image.new("L", size, 255)
    draw = ImageDraw.Draw(image)
    for k in range(5):
        y = 3 + 4 * k
        draw.line((0, y, size[0] - 1, y), fill=0)
    draw.ellipse((10 + shift, 8, 16 + shift, 12), fill=0)
    return image.convert(mode)

def tif(name, image, **options):
    image.save(f"{tiff}/{name}", format="TIFF", **options)

tif("bilevel-g4.tif", page("1"), compression="group4", dpi=(300, 300))
tif("bilevel-none.tif", page("1"), compression="raw")
tif("bilevel-packbits.tif", page("1"), compression="packbits")
tif("grey-deflate.tif", page("L"), compression="tiff_deflate")
tif("grey-lzw.tif", page("L"), compression="tiff_lzw", resolution_unit=3, dpi=(118, 118))
tif("rgb-packbits.tif", page("RGB"), compression="packbits")
tif("rgba-none.tif", page("RGBA"), compression="raw")
tif("palette-none.tif", page("P"), compression="raw")
page("1").save(f"{tiff}/three-pages-g4.tif", format="TIFF", compression="group4", save_all=True,
               append_images=[page("1", shift=8), page("1", shift=16)])
page("L").save(f"{tiff}/two-pages-grey-lzw.tif", format="TIFF", compression="tiff_lzw", save_all=True,
               append_images=[page("L", shift=8)])

for name, mode in (("one-bit.bmp", "1"), ("grey-palette.bmp", "L"), ("palette.bmp", "P"),
                   ("rgb24.bmp", "RGB"), ("rgb32.bmp", "RGBA")):
    page(mode).save(f"{bmp}/{name}", format="BMP")

page("1").save(f"{pix}/page.pbm", format="PPM")
page("L").save(f"{pix}/page.pgm", format="PPM")
page("L").save(f"{pix}/page.png", format="PNG")
page("1").save(f"{pix}/page.bmp", format="BMP")
page("1").save(f"{pix}/two-pages-g4.tif", format="TIFF", compression="group4", save_all=True,
               append_images=[page("1", shift=8)])
PY

# Layouts libtiff's tools write: rows stored bottom first, separate colour planes, a strip a row.
tiffcp -c none "$tiff/grey-lzw.tif" "$tiff/grey-bottom-left.tif"
tiffset -s 274 4 "$tiff/grey-bottom-left.tif"
tiffcp -c none -p separate "$tiff/rgb-packbits.tif" "$tiff/rgb-separate.tif"
tiffcp -c g4 -r 1 "$tiff/bilevel-none.tif" "$tiff/bilevel-g4-row-strips.tif"
tiffcp -c lzw -r 1 "$tiff/bilevel-none.tif" "$pix/bilevel-lzw-row-strips.tif"

# A run-length bitmap, which the bitmap reader refuses with its own message: the grey page with
# its compression field set to RLE8 and no valid rows behind it.
/usr/bin/python3 - "$bmp" <<'PY'
import struct, sys
data = bytearray(open(f"{sys.argv[1]}/grey-palette.bmp", "rb").read())
data[30:34] = struct.pack("<I", 1)
open(f"{sys.argv[1]}/rle8.bmp", "wb").write(bytes(data))
PY
