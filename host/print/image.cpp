// Page images: a PNG file decoded into a 24-bit GDI bitmap, and drawn with
// the driver's StretchBlt to fill the printable area.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "banding.h"
#include "host/print/pages.h"
#include "host/print/script.h"

namespace {

// The largest image accepted: each side, and the bitmap's bytes.
const png_uint_32 kMaxSide = 20000;
// The side limit alone is not enough: 20000 x 20000 pixels pass it but need 60000 bytes a row,
// 1,200,000,000 in all, and this limit of 536,870,912 bytes refuses them.
const unsigned long long kMaxBitmapBytes = 512ull << 20;

// Carries the reason for a failure out of decode. The text is a plain array, so the longjmp skips
// no destructor.
struct PngErr {
    char text[200];
};

// libpng requires that an error handler does not return. This one stores the message, cut to 199
// characters if longer, and jumps to the setjmp in decode, which cleans up.
void pngError(png_structp png, png_const_charp msg) {
    PngErr* e = static_cast<PngErr*>(png_get_error_ptr(png));
    if (e) std::snprintf(e->text, sizeof e->text, "%s", msg ? msg : "unknown error");
    png_longjmp(png, 1);
}

// A warning does not stop the decoding. Without this handler libpng would print it on stderr.
void pngWarning(png_structp, png_const_charp) {}

// Over white: what the transparent parts of an image become on paper.
BYTE overWhite(unsigned c, unsigned a) { return (BYTE)((c * a + 255u * (255u - a) + 127u) / 255u); }

// Decodes the open file; the bitmap, or nullptr with the reason in e. No
// object with a destructor lives in this frame: libpng leaves it by longjmp.
SURFOBJ* decode(FILE* f, PngErr* e) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, e, pngError, pngWarning);
    if (!png) {
        std::snprintf(e->text, sizeof e->text, "out of memory");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    // These three are assigned after setjmp, so they must be volatile: otherwise their values
    // would be indeterminate after a longjmp and the cleanup could free a wrong pointer.
    SURFOBJ* volatile bmp = nullptr;
    BYTE* volatile rgba = nullptr;
    png_bytep* volatile rows = nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(e->text, sizeof e->text, "out of memory");
        return nullptr;
    }
    // Failures from here on, libpng's own and the png_longjmp calls below, land here with the
    // reason already in e. Whatever has been allocated by then is released in this one place.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        PLAT_FreeBitmap(bmp);
        std::free(rgba);
        std::free(rows);
        return nullptr;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // Bitmap rows are padded to four bytes: 5 pixels give (120 + 31) / 32 * 4 = 16 bytes for 15
    // bytes of colour. The 64-bit type keeps the size test below from overflowing.
    const unsigned long long stride = ((unsigned long long)w * 24 + 31) / 32 * 4;
    if (w > kMaxSide || h > kMaxSide || stride * h > kMaxBitmapBytes) {
        std::snprintf(e->text, sizeof e->text, "the image is %u x %u pixels, too large to print", (unsigned)w,
                      (unsigned)h);
        png_longjmp(png, 1);
    }
    // 8-bit RGB without transparency is read as it is; every other colour
    // type and depth becomes 8-bit blue, green, red, alpha.
    const bool plainRgb = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8 &&
                          !png_get_valid(png, info, PNG_INFO_tRNS);
    // Palette and low-depth grey are expanded, 16-bit samples scaled to 8, and grey spread over
    // three channels. The added 0xFF alpha reaches only images that have none, so a pixel is four
    // bytes in each case.
    if (!plainRgb) {
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    const size_t pixelBytes = plainRgb ? 3 : 4;
    // This must come before png_read_update_info. It answers 1 for an image that is not interlaced
    // and 7 for an interlaced one.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row buffer below is sized from pixelBytes while libpng writes its own row size, so a
    // mismatch would overrun the buffer.
    if (png_get_rowbytes(png, info) != (size_t)w * pixelBytes) {
        std::snprintf(e->text, sizeof e->text, "unexpected pixel layout");
        png_longjmp(png, 1);
    }
    bmp = PLAT_NewBitmap((LONG)w, (LONG)h, BMF_24BPP, TRUE, 0);
    // An interlaced image needs all its rows at once; any other one row.
    const size_t keep = passes > 1 ? (size_t)h : 1;
    // With alpha, a 1000 x 800 image needs 4000 bytes here, or 3,200,000 when it is interlaced.
    rgba = static_cast<BYTE*>(std::malloc((size_t)w * pixelBytes * keep));
    if (!bmp || !rgba) {
        std::snprintf(e->text, sizeof e->text, "out of memory");
        png_longjmp(png, 1);
    }
    // Converts one decoded row into the bitmap's blue, green, red order. The plain RGB path
    // skipped png_set_bgr, so it swaps the channels here. The signed cast keeps the row address
    // right for a negative lDelta too.
    auto put = [&](const BYTE* src, png_uint_32 y) {
        BYTE* out = static_cast<BYTE*>(bmp->pvScan0) + (ptrdiff_t)y * bmp->lDelta;
        if (plainRgb) {
            for (png_uint_32 x = 0; x < w; x++, src += 3, out += 3) {
                out[0] = src[2];
                out[1] = src[1];
                out[2] = src[0];
            }
            return;
        }
        for (png_uint_32 x = 0; x < w; x++, src += 4, out += 3) {
            // Opaque pixels (all of an image without alpha) stay as they are.
            if (src[3] == 0xFF) {
                out[0] = src[0];
                out[1] = src[1];
                out[2] = src[2];
                continue;
            }
            // Black at alpha 128 becomes (0 + 255 * 127 + 127) / 255 = 127, a mid grey; the 127
            // added rounds to nearest.
            out[0] = overWhite(src[0], src[3]);
            out[1] = overWhite(src[1], src[3]);
            out[2] = overWhite(src[2], src[3]);
        }
    };
    if (passes > 1) {
        rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
        if (!rows) {
            std::snprintf(e->text, sizeof e->text, "out of memory");
            png_longjmp(png, 1);
        }
        for (png_uint_32 y = 0; y < h; y++) rows[y] = rgba + (size_t)y * w * pixelBytes;
        // png_read_image runs all the passes itself. Pixels are final only after the last one, so
        // the conversion waits for a second loop.
        png_read_image(png, rows);
        for (png_uint_32 y = 0; y < h; y++) put(rows[y], y);
    } else {
        for (png_uint_32 y = 0; y < h; y++) {
            png_read_row(png, rgba, nullptr);
            put(rgba, y);
        }
    }
    // Reads on to the end of the PNG data, so a file cut off after its pixels still fails and its
    // bitmap is freed.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rgba);
    std::free(rows);
    return bmp;
}

}  // namespace

// The caller owns the bitmap and releases it with HOST_FreeImage. On failure the answer is
// nullptr, and error, which may be null, gets the path and the reason.
SURFOBJ* HOST_LoadImage(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> SURFOBJ* {
        if (error) *error = path + ": " + why;
        return nullptr;
    };
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(std::string("cannot open the image (") + std::strerror(errno) + ")");
    png_byte sig[8];
    size_t n = std::fread(sig, 1, sizeof sig, f);
    if (n != sizeof sig || png_sig_cmp(sig, 0, sizeof sig)) {
        std::fclose(f);
        return fail("not a PNG image");
    }
    // decode does not tell libpng that the signature was already read, so libpng must find it at
    // the start again.
    std::rewind(f);
    PngErr e = {};
    SURFOBJ* bmp = decode(f, &e);
    std::fclose(f);
    if (!bmp) return fail(std::string("cannot decode the PNG image: ") + e.text);
    return bmp;
}

void HOST_FreeImage(SURFOBJ* image) { PLAT_FreeBitmap(image); }

// The largest centred rectangle with the image's proportions, or an empty one when a size is not
// positive. A 300 x 200 image on a 4800 x 6600 page gets 4800 x 3200, with top 1700 and bottom
// 4900.
RECTL HOST_FitRect(LONG w, LONG h, SIZEL page) {
    RECTL r = {0, 0, 0, 0};
    if (w <= 0 || h <= 0 || page.cx <= 0 || page.cy <= 0) return r;
    LONGLONG dw, dh;
    // Compares the proportions by cross-multiplying, which avoids rounding; the 64-bit products
    // cannot overflow. The width limits the size when the image is relatively wider than the page.
    if ((LONGLONG)page.cx * h <= (LONGLONG)page.cy * w) {
        dw = page.cx;
        dh = ((LONGLONG)h * page.cx + w / 2) / w;
    } else {
        dh = page.cy;
        dw = ((LONGLONG)w * page.cy + h / 2) / h;
    }
    // A very thin image could round to nothing: 10000 x 1 on a page 4800 wide gives height (4800 +
    // 5000) / 10000 = 0, raised to 1.
    if (dw < 1) dw = 1;
    if (dh < 1) dh = 1;
    r.left = (LONG)((page.cx - dw) / 2);
    r.top = (LONG)((page.cy - dh) / 2);
    r.right = r.left + (LONG)dw;
    r.bottom = r.top + (LONG)dh;
    return r;
}

BOOL HOST_PlayImage(SURFOBJ* image, const HOSTPAGECTX* ctx, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return FALSE;
    };
    if (!image || !ctx || !ctx->surface) return fail("no image or page to draw on");
    PFN_HOSTSTRETCHBLT stretch = HOST_DrvFn<PFN_HOSTSTRETCHBLT>(ctx->ded, INDEX_DrvStretchBlt);
    if (!stretch) return fail("the graphics driver has no DrvStretchBlt");
    RECTL fit = HOST_FitRect(image->sizlBitmap.cx, image->sizlBitmap.cy, ctx->page);
    // The image, the clip and the halftone origin are all shifted by the same band origin, so they
    // stay in register with the page whichever band is drawn.
    POINTL tl = PLAT_BandShift(&ctx->origin, POINTL{fit.left, fit.top});
    POINTL br = PLAT_BandShift(&ctx->origin, POINTL{fit.right, fit.bottom});
    RECTL dst = {tl.x, tl.y, br.x, br.y};
    RECTL src = {0, 0, image->sizlBitmap.cx, image->sizlBitmap.cy};
    POINTL p0 = PLAT_BandShift(&ctx->origin, POINTL{0, 0});
    POINTL p1 = PLAT_BandShift(&ctx->origin, POINTL{ctx->page.cx, ctx->page.cy});
    RECTL pageRect = {p0.x, p0.y, p1.x, p1.y};
    CLIPOBJ* clip = PLAT_ClipCreate(DC_TRIVIAL, &pageRect, 0);
    if (!clip) return fail("out of memory");
    XLATEOBJ xlo = HOST_BgrXlate();
    POINTL htOrg = p0;
    BOOL ok = stretch(ctx->surface, image, nullptr, clip, &xlo, nullptr, &htOrg, &dst, &src, nullptr,
                      HOST_COLORONCOLOR);
    // Released before the result is tested, so a refused draw does not leak the clip.
    PLAT_ClipDelete(clip);
    if (!ok) return fail("the graphics driver refused to draw the image (DrvStretchBlt)");
    return TRUE;
}
