"""The array library's side of the codec tests.

write DIR        writes files with np.save, np.savez and pickle protocols 2 to 4
check KIND PATH  loads one of our files with np.load and compares it bit for bit
"""
import io
import pickle
import sys
import types

import numpy as np

KEY = 'a.csv     /data     /xy, preset'


def sample(fortran=False, big_endian=False):
    x = np.array([0.1, -2.5, np.nan, np.inf, -0.0, 1e-300])
    if big_endian:
        x = x.astype('>f8')
    curve = {'a': 'Kurve µ', 'x': x, 'y': x}
    d = np.arange(15.0).reshape(3, 5) + 0.25
    if fortran:
        d = np.asfortranarray(d)
    m = {'a': 'map', 't': np.array([0, .25, .5, .75, 1.]), 'w': np.array([10., 20., 30.]), 'd': d}
    items = ['0.5', 'True', '', [], {}, ['a', 'ü'], [True, False, False],
             [[KEY], {KEY: curve, 'Grüße ✓': m}]]
    return objects(items)


def numbers():
    return objects([3, -70000, 2 ** 40, -(2 ** 62), 2.5, 't', False])


def big(native=False):
    """Arrays large enough to be read straight into their values: Fortran order, big-endian, C order
    and a copy of a column slice; d[i, j] = 1000 i + j."""
    i, j = np.meshgrid(np.arange(300), np.arange(400), indexing='ij')
    d = i * 1000.0 + j
    ramp = np.arange(20000.0)
    if native:
        return objects(['big', d, ramp, d, [np.ascontiguousarray(d[:, :200])]])
    return objects(['big', np.asfortranarray(d), ramp.astype('>f8'), d, [d[:, :200]]])


def objects(items):
    rec = np.empty(len(items), dtype=object)
    for i, v in enumerate(items):
        rec[i] = v
    return rec


def header(f, rec, version=(1, 0)):
    np.lib.format._write_array_header(f, np.lib.format.header_data_from_array_1_0(rec), version)


def save(path, rec, protocol, version=(1, 0), pickler=pickle.Pickler):
    with open(path, 'wb') as f:
        header(f, rec, version)
        pickler(f, protocol=protocol).dump(rec)


def renamed_reconstruct(module):
    """A pickler that names _reconstruct by another module, as other releases of the library do."""
    if module not in sys.modules:
        parent = module.rsplit('.', 1)[0]
        sys.modules.setdefault(parent, types.ModuleType(parent))
        sys.modules[module] = types.ModuleType(module)
    mod = sys.modules[module]
    real = np.core.multiarray._reconstruct

    def _reconstruct(*args):
        return real(*args)
    _reconstruct.__module__ = module
    _reconstruct.__qualname__ = '_reconstruct'
    setattr(mod, '_reconstruct', _reconstruct)

    class P(pickle.Pickler):
        def reducer_override(self, obj):
            if isinstance(obj, np.ndarray):
                _, args, state = obj.__reduce__()
                return _reconstruct, args, state
            return NotImplemented
    return P


def write(folder):
    np.save(f'{folder}/p3.npy', sample(), allow_pickle=True)
    np.save(f'{folder}/nums.npy', numbers(), allow_pickle=True)
    save(f'{folder}/p2.npy', sample(fortran=True), 2)
    save(f'{folder}/p4.npy', sample(big_endian=True), 4, (2, 0))
    save(f'{folder}/p4core.npy', sample(fortran=True), 4, (3, 0), renamed_reconstruct('numpy._core.multiarray'))
    save(f'{folder}/p4umath.npy', sample(), 4, (1, 0), renamed_reconstruct('numpy.core._multiarray_umath'))
    np.savez(f'{folder}/proj.npz', sample(), objects(['second']))
    np.savez(f'{folder}/empty.npz')
    np.savez(f'{folder}/kw.npz', first=objects(['one']), arr_0=objects(['zero']))
    np.savez_compressed(f'{folder}/compressed.npz', objects(['x']))
    np.save(f'{folder}/big.npy', big(), allow_pickle=True)
    np.savez(f'{folder}/big.npz', objects(['first']), big())
    # What the data-only reader must refuse although the library writes it.
    for name, value in [('int64', np.arange(3)), ('float32', np.ones(2, np.float32)),
                        ('nested', objects([objects(['a'])])), ('scalar', np.float64(1.5)),
                        ('tuple', ('a', 'b')), ('none', None), ('set', {'a'}),
                        ('int', 7), ('float3d', np.zeros((1, 2, 3))), ('complex', 1j)]:
        np.save(f'{folder}/bad_{name}.npy', objects(['ok', value]), allow_pickle=True)


def same(a, b, path='rec'):
    if type(a) is not type(b):
        raise AssertionError(f'{path}: {type(a)} != {type(b)}')
    if isinstance(a, np.ndarray):
        if a.dtype != b.dtype or a.shape != b.shape:
            raise AssertionError(f'{path}: arrays differ')
        if a.dtype == object:
            for i, (u, v) in enumerate(zip(a, b)):
                same(u, v, f'{path}[{i}]')
        elif a.tobytes() != b.tobytes():
            raise AssertionError(f'{path}: arrays differ')
        elif not a.flags.c_contiguous or a.dtype.byteorder not in '=<':
            raise AssertionError(f'{path}: not native C order')
    elif isinstance(a, dict):
        if list(a) != list(b):
            raise AssertionError(f'{path}: keys {list(a)} != {list(b)}')
        for k in a:
            same(a[k], b[k], f'{path}[{k!r}]')
    elif isinstance(a, list):
        if len(a) != len(b):
            raise AssertionError(f'{path}: lengths differ')
        for i, (u, v) in enumerate(zip(a, b)):
            same(u, v, f'{path}[{i}]')
    elif isinstance(a, float):
        if np.float64(a).tobytes() != np.float64(b).tobytes():
            raise AssertionError(f'{path}: {a!r} != {b!r}')
    elif a != b:
        raise AssertionError(f'{path}: {a!r} != {b!r}')


def check(kind, path):
    if kind == 'npz':
        with np.load(path, allow_pickle=True) as z:
            assert z.files == ['arr_0', 'arr_1'], z.files
            same(z['arr_0'], sample())
            same(z['arr_1'], objects(['second']))
            curve = z['arr_0'][7][1][KEY]
            assert curve['x'] is curve['y'], 'shared array was copied'
    elif kind == 'big':
        with np.load(path, allow_pickle=True) as z:
            assert z.files == ['arr_0'], z.files
            same(z['arr_0'], big(native=True))
    elif kind == 'empty':
        with np.load(path, allow_pickle=True) as z:
            assert z.files == [], z.files
    else:
        rec = np.load(path, allow_pickle=True)
        expected = sample() if kind == 'npy' else numbers()
        same(rec, expected)
        ref = io.BytesIO()
        np.save(ref, expected, allow_pickle=True)
        with open(path, 'rb') as f:
            assert f.read(128) == ref.getvalue()[:128], 'header differs'
    print('OK')


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        write(sys.argv[2])
    else:
        check(sys.argv[2], sys.argv[3])
