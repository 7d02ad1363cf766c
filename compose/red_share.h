#pragma once

// How much of a pixel next to the key area is the key red: an anti-aliased
// edge pixel is a mix c = share * key + (1 - share) * surround. The key
// colour is the mean of the key pixels among its 24 neighbours; the surround
// is the neighbour, not itself key, that explains c as such a mix with the
// least error, the least red of those that do. A pixel that no neighbour
// explains (a colour of its own, say a dark bezel beside a white wall) has a
// share of 0.
struct RedShare {
    float share = 0;  // 0..1
    float key[3] = {0, 0, 0};
};

// `rgb` holds width x height pixels of 3 bytes; (x, y) is inside it. A key
// pixel has a share of 1 and is its own key colour.
RedShare RedShareAt(const unsigned char* rgb, int width, int height, int x, int y);
