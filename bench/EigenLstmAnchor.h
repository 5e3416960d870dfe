#pragma once

// A yardstick for the amp's LSTM kernel: the usual compile-time Eigen form of
// one LSTM layer (fixed-size matrices, gate sums W x + U h + b, the sigmoid as
// 1 / (1 + exp (-z)) and the tanh with Eigen's array functions) followed by a
// dense output, built for x86-64-v3 (AVX2, FMA) in a file of its own. Only
// plain types cross this interface, so none of the AVX2 code can be merged
// into the rest of the program.

namespace anchor
{
struct EigenLstm48;

/** True when the anchor was built (Eigen was found at configure time) and
    this CPU runs x86-64-v3 code. */
bool eigenAnchorRuns() noexcept;

/** A 48-unit, two-input LSTM with a dense output, from a zero state, with
    weights in the layout of kd::LstmWeightSet (W[gate][j][n], U[gate][j][k],
    b[gate][j], dense[j], denseBias; gates forget, input, output, candidate).
    nullptr where the anchor does not run. */
EigenLstm48* createEigenLstm48 (const float* inputWeights, const float* recurrentWeights, const float* bias,
                                const float* dense, float denseBias);
void destroyEigenLstm48 (EigenLstm48*) noexcept;

/** Steps the network over numSamples samples: y[s] is the output for the
    inputs (x[s] * gain[s], conditioning[s]). */
void processEigenLstm48 (EigenLstm48&, const float* x, float* y, int numSamples, const float* gain,
                         const float* conditioning) noexcept;
} // namespace anchor
