#pragma once
// StrandMesh: the ribbon template shared by every kelp strand and seagrass blade: unit height
// (y from 0 to 1) and unit width (x from -0.5 to 0.5), two vertices per row, facing +z. The
// strand shaders bend, size and tint each instance; the vertex colour (t, side, 0, 0) tells them
// the height fraction t and the side (0 left, 1 right).

#include "core/Mesh.h"

namespace quill {

struct StrandMesh {
    // A ribbon of `segments` rows of two triangles. With no segments, the two root vertices and
    // no triangles; empty when segments is negative.
    static Mesh build(int segments);
};

}  // namespace quill
