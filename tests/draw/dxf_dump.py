"""Reads a DXF file with ezdxf and prints what the C++ tests compare with the lens, one JSON
object per line: {"audit_errors": n, "comments": [...]} first, then one object per entity
with its type, layer and vertices (a POLYLINE's vertices, a 3DFACE's four corners).
Exits with 3 when ezdxf is missing."""
import json
import sys

try:
    import ezdxf
    from ezdxf import comments
except ImportError:
    print("ezdxf missing")
    sys.exit(3)

path = sys.argv[1]
doc = ezdxf.readfile(path)
auditor = doc.audit()
print(json.dumps({"audit_errors": len(auditor.errors),
                  "comments": [str(t.value) for t in comments.from_file(path)]}))
for e in doc.modelspace():
    kind = e.dxftype()
    if kind == "POLYLINE":
        pts = [list(v.dxf.location) for v in e.vertices]
    elif kind == "3DFACE":
        pts = [list(e.dxf.get(k)) for k in ("vtx0", "vtx1", "vtx2", "vtx3")]
    else:
        pts = []
    print(json.dumps({"type": kind, "layer": e.dxf.layer, "vertices": pts}))
