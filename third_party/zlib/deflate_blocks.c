/* deflate_blocks.c -- see deflate_blocks.h. Not part of zlib: written for
 * Quillaro, on zlib 1.2.13's deflate_state and trees.c. */
#include "deflate_blocks.h"

#include <stdlib.h>

#include "deflate.h"

struct deflate_blocks {
    z_stream strm;
    deflate_state state;
};

deflate_blocks *deflate_blocks_new(void)
{
    deflate_blocks *blocks = (deflate_blocks *)calloc(1, sizeof(deflate_blocks));
    deflate_state *s;
    if (blocks == NULL)
        return NULL;
    s = &blocks->state;
    blocks->strm.state = s;
    blocks->strm.data_type = Z_UNKNOWN;
    s->strm = &blocks->strm;
    /* As deflateInit2 sets them for memLevel 8, level 6, Z_FILTERED. */
    s->lit_bufsize = 1 << (8 + 6);
    s->pending_buf = (uchf *)malloc((size_t)s->lit_bufsize * 4);
    if (s->pending_buf == NULL) {
        free(blocks);
        return NULL;
    }
    s->pending_buf_size = (ulg)s->lit_bufsize * 4;
    s->sym_buf = s->pending_buf + s->lit_bufsize;
    s->sym_end = (s->lit_bufsize - 1) * 3;
    s->level = 6;
    s->strategy = Z_FILTERED;
    s->pending_out = s->pending_buf;
    s->pending = 0;
    _tr_init(s);
    return blocks;
}

void deflate_blocks_free(deflate_blocks *blocks)
{
    if (blocks == NULL)
        return;
    free(blocks->state.pending_buf);
    free(blocks);
}

int deflate_blocks_tally(deflate_blocks *blocks, unsigned dist, unsigned lc)
{
    return _tr_tally(&blocks->state, dist, lc);
}

void deflate_blocks_flush(deflate_blocks *blocks, const unsigned char *stored,
                          unsigned long stored_len, int last)
{
    _tr_flush_block(&blocks->state, (charf *)stored, stored_len, last);
    _tr_flush_bits(&blocks->state); /* as flush_pending does after each block */
}

const unsigned char *deflate_blocks_pending(const deflate_blocks *blocks, size_t *size)
{
    *size = blocks->state.pending;
    return blocks->state.pending_out;
}

void deflate_blocks_take(deflate_blocks *blocks)
{
    blocks->state.pending = 0;
    blocks->state.pending_out = blocks->state.pending_buf;
}
