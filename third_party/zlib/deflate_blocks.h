/* deflate_blocks.h -- zlib 1.2.13's block writer (trees.c), driven with
 * symbols found elsewhere. Not part of zlib: written for Quillaro.
 *
 * The writer is set up as deflateInit2 sets it up for level 6, memLevel 8
 * and the filtered strategy. A caller tallies each literal or match in the
 * order zlib's own matcher would and flushes a block wherever zlib would:
 * the bytes are then those zlib writes, header and trailer excepted.
 */
#ifndef QUILLARO_DEFLATE_BLOCKS_H
#define QUILLARO_DEFLATE_BLOCKS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct deflate_blocks deflate_blocks;

/* NULL when memory runs out. */
deflate_blocks *deflate_blocks_new(void);
void deflate_blocks_free(deflate_blocks *blocks);

/* A literal (dist 0, lc the byte) or a match (dist 1..32768, lc the
 * length less 3). Nonzero when the block is full and must be flushed. */
int deflate_blocks_tally(deflate_blocks *blocks, unsigned dist, unsigned lc);

/* Ends the block whose input is `stored_len` bytes at `stored` (NULL where
 * zlib's window no longer holds them, which rules out a stored block). */
void deflate_blocks_flush(deflate_blocks *blocks, const unsigned char *stored,
                          unsigned long stored_len, int last);

/* The whole bytes written since the last take. */
const unsigned char *deflate_blocks_pending(const deflate_blocks *blocks, size_t *size);
void deflate_blocks_take(deflate_blocks *blocks);

#ifdef __cplusplus
}
#endif

#endif
