"""Example user function file: band-edge absorption of a semiconductor (Elliott formula).

Each function takes x (energies, a float64 array) and p (the fit parameters):
p[0] Eg band gap, p[1] Eb exciton binding energy, p[2] G line width,
p[3] a amplitude (enters squared), p[4] b continuum slope (elliot_cont only).
x, Eg, Eb and G share one energy unit; the continuum is integrated over 0.75 of it.
"""
from numpy import exp, log, cos, sin, tan, cosh, sqrt, pi
import numpy as np


def elliot_ex(x, p):
    Eg, Eb, G, a = p[0], p[1], p[2], p[3]
    y = np.zeros(len(x))
    for n in (1, 2, 3):
        En = Eg - Eb / n**2
        y = y + (2 * Eb / n**3) * (1 / cosh((x - En) / G))
    return y * a**2 / x * sqrt(Eb)


def elliot_cont(x, p):
    Eg, Eb, G, a, b = p[0], p[1], p[2], p[3], p[4]
    E = np.linspace(Eg, Eg + 0.75, 1000)
    # At E = Eg the ratio is infinite and the denominator 1: no error wanted there.
    with np.errstate(divide="ignore", invalid="ignore"):
        coulomb = 1 - exp(-2 * pi * sqrt(Eb / (E - Eg)))
    xs = np.asarray(x, dtype=float)
    y = np.empty(len(xs))
    # 1000 grid values per element of x: integrate blocks of rows to keep the memory small.
    for start in range(0, len(xs), 1000):
        rows = xs[start:start + 1000, None]
        integrand = (1 / cosh((rows - E) / G)) / coulomb * (1 + b * (E - Eg))
        y[start:start + 1000] = np.trapz(integrand, E, axis=1)
    return y * a**2 * sqrt(Eb) / x
