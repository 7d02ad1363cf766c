/* The floor under a batch of PNG results, for bench/floor.sh: the least work
 * that the same files take.
 *
 *   png_floor deflate FILE.rows...      zlib alone: compresses each file of
 *       filtered rows (a PNG's inflated IDAT data) as libpng's defaults do
 *       (level 6, Z_FILTERED, libpng's window for the size) and checks the
 *       stream against FILE.idat, the compressed data of the real file.
 *   png_floor libpng OUT_DIR FILE.rgb...  a minimal program calling libpng at
 *       its defaults: writes each image of raw RGB rows (after a line
 *       "WIDTH HEIGHT") to OUT_DIR under its name without ".rgb", with the
 *       sBIT chunk that the toolkit's writer adds.
 */
#include <png.h>
#include <zlib.h>

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char* ReadAll(const char* path, size_t* size)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        perror(path);
        exit(1);
    }
    fseek(file, 0, SEEK_END);
    *size = (size_t)ftell(file);
    fseek(file, 0, SEEK_SET);
    unsigned char* data = malloc(*size ? *size : 1);
    if (!data || fread(data, 1, *size, file) != *size) {
        fprintf(stderr, "png_floor: cannot read %s\n", path);
        exit(1);
    }
    fclose(file);
    return data;
}

/* libpng shrinks the window for small images; a window of 256 bytes is
 * written as 512 to avoid a zlib fault. */
static int WindowBits(size_t size)
{
    int bits = 15;
    if (size <= 16384) {
        unsigned half = 1U << (bits - 1);
        while (size + 262 <= half) {
            half >>= 1;
            --bits;
        }
    }
    return bits == 8 ? 9 : bits;
}

static int Deflate(const char* path)
{
    size_t size = 0;
    unsigned char* rows = ReadAll(path, &size);
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, WindowBits(size), 8,
                     Z_FILTERED) != Z_OK)
        return 1;
    size_t capacity = deflateBound(&stream, size);
    unsigned char* out = malloc(capacity);
    stream.next_in = rows;
    stream.avail_in = (uInt)size;
    stream.next_out = out;
    stream.avail_out = (uInt)capacity;
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        return 1;
    const size_t written = capacity - stream.avail_out;
    deflateEnd(&stream);

    /* The same stream as the real file's, or the floor is not the same work. */
    char idat[4096];
    snprintf(idat, sizeof idat, "%.*s.idat", (int)(strlen(path) - strlen(".rows")), path);
    size_t idatSize = 0;
    unsigned char* expected = ReadAll(idat, &idatSize);
    const int same = idatSize == written && memcmp(expected, out, written) == 0;
    if (!same)
        fprintf(stderr, "png_floor: %s: not the stream of the real file\n", path);
    free(expected);
    free(out);
    free(rows);
    return same ? 0 : 1;
}

static int WritePng(const char* outDir, const char* path)
{
    size_t size = 0;
    unsigned char* data = ReadAll(path, &size);
    /* scanf's "\n" would go on over pixels that look like white space. */
    const unsigned char* end = memchr(data, '\n', size < 64 ? size : 64);
    unsigned width = 0, height = 0;
    if (!end || sscanf((const char*)data, "%u %u", &width, &height) != 2)
        return 1;
    const size_t header = (size_t)(end - data) + 1;
    if (size != header + (size_t)width * height * 3) {
        fprintf(stderr, "png_floor: %s: not WIDTH HEIGHT and RGB rows\n", path);
        return 1;
    }
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    char target[4096];
    snprintf(target, sizeof target, "%s/%.*s", outDir, (int)(strlen(name) - strlen(".rgb")), name);
    FILE* file = fopen(target, "wb");
    if (!file)
        return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        return 1;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    /* As the toolkit's writer does, so that the files are the same bytes. */
    png_color_8 significant = {0};
    significant.red = significant.green = significant.blue = 8;
    png_set_sBIT(png, info, &significant);
    png_write_info(png, info);
    unsigned char* row = data + header;
    for (unsigned y = 0; y < height; ++y, row += (size_t)width * 3)
        png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    free(data);
    return fclose(file) == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    /* Freed memory kept for the next file, as quillaro-batch keeps it: given
     * back and faulted in again for each file, it would be no floor. */
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    int failed = 0;
    if (argc >= 2 && strcmp(argv[1], "deflate") == 0) {
        for (int i = 2; i < argc; ++i)
            failed |= Deflate(argv[i]);
    } else if (argc >= 3 && strcmp(argv[1], "libpng") == 0) {
        for (int i = 3; i < argc; ++i)
            failed |= WritePng(argv[2], argv[i]);
    } else {
        fprintf(stderr, "usage: png_floor deflate FILE.rows... | libpng OUT_DIR FILE.rgb...\n");
        return 2;
    }
    return failed;
}
