/* One triode gain stage run sample by sample, so the bias shifts of the coupling
   capacitor (charged by grid current) and of the cathode network (following the
   plate current) feed back on the grid they shift. At the oversampled rate the
   shift moves by less than 0.2 % of the grid voltage per sample, so using the
   previous sample's shift is exact to well within the model's own accuracy.

   Built by refamp.py (gcc -O2 -shared) and called through ctypes. */
#include <stddef.h>

typedef struct
{
    double x0, step;   /* first abscissa and spacing of a uniform table */
    long count;
} Axis;

static double lookup (const Axis* axis, const double* table, double x)
{
    double at = (x - axis->x0) / axis->step;
    if (at <= 0.0)
        return table[0];
    if (at >= (double) (axis->count - 1))
        return table[axis->count - 1];
    long i = (long) at;
    double f = at - (double) i;
    return table[i] + f * (table[i + 1] - table[i]);
}

/* v: signal voltage at the grid resistor; out: plate swing (volts, inverted, quiescent removed).
   Grid tables against the source's grid-cathode voltage, triode tables against grid-cathode voltage. */
void triode_loop (const double* v, double* out, long n,
                  double vs0, double vsStep, long vsCount, const double* gridVg, const double* gridIg,
                  double eg0, double egStep, long egCount, const double* plateEp, const double* plateIp,
                  double bias, double ep0, double ip0,
                  double couplingPole, double couplingGain, double cathodePole, double cathodeGain)
{
    const Axis vsAxis = { vs0, vsStep, vsCount };
    const Axis egAxis = { eg0, egStep, egCount };
    double shift = 0.0, vk = 0.0;
    for (long i = 0; i < n; ++i)
    {
        /* the grid conducts once the grid-cathode voltage (source voltage, bias and
           cathode shift together) goes positive, not the signal alone: a soft note
           stays well inside the bias and comes through clean */
        const double vs = v[i] - shift + bias - vk;
        const double eg = lookup (&vsAxis, gridVg, vs);
        const double ig = lookup (&vsAxis, gridIg, vs);
        const double ep = lookup (&egAxis, plateEp, eg);
        const double ip = lookup (&egAxis, plateIp, eg);
        out[i] = -(ep - ep0);
        /* coupling capacitor: charged by grid current, discharged through the grid leak */
        shift = couplingPole * shift + couplingGain * ig;
        /* cathode bypass: follows the change of the plate current */
        vk = cathodePole * vk + cathodeGain * (ip - ip0);
    }
}
