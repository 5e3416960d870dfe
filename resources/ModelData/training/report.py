#!/usr/bin/python3
"""Measures the exported models and writes resources/ModelData/REPORT.md with its plots.

    /usr/bin/python3 resources/ModelData/training/report.py [workers]
    /usr/bin/python3 resources/ModelData/training/report.py --text    # text only, from measured.json

For every model: pre-emphasised ESR over the full validation sequences (the
synthetic DI at knob positions 0.1, 0.5 and 0.9 inside the channel, between
the training positions; the recorded notes at 0.3 and 0.7), the output at
silence after the engine's warm-up against the engine's offset, and the
output level with the engine's output gain and offset applied. The model runs
in single precision (lstm_train eval) from a zero state after 0.2 s of silence.
"""
import json
import os
import sys
from multiprocessing import Pool

sys.dont_write_bytecode = True
os.environ.setdefault("OMP_NUM_THREADS", "1")

import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines as E  # noqa: E402
import prepare as P  # noqa: E402
import train as T  # noqa: E402

MODEL_DIR = os.path.dirname(HERE)
RATE = 96000
LEAD = int(0.2 * RATE)
GOAL = {1: 0.01, 2: 0.01, 3: 0.03}


def esr(pred, tgt):
    pe = pred[1:] - 0.85 * pred[:-1]
    te = tgt[1:] - 0.85 * tgt[:-1]
    return float(np.sum((pe - te) ** 2) / np.sum(te ** 2))


def exported_weights(engine, kind):
    """Weights of the exported model file, as the engine reads them (float32)."""
    name = E.resource_name(engine, kind == "perf")
    doc = json.load(open(os.path.join(MODEL_DIR, name[:-5] + ".json")))
    return {k: np.array(v, dtype=np.float32).reshape(np.shape(v)) for k, v in doc["state_dict"].items()}


def temporary_checkpoint(engine, weights):
    """A trainer checkpoint of exported weights (audio input back at the trainer's scale), for lstm_train eval."""
    w = {k: np.array(v, dtype=np.float32) for k, v in weights.items()}
    w["rec.weight_ih_l0"][:, 0] /= engine.get("input_scale", 1.0)
    path = os.path.join(P.CACHE, "measure_%d.ckpt" % os.getpid())
    T.write_checkpoint(path, engine["inputs"], w["rec.bias_ih_l0"].size // 4, T.pack(w))
    return path


def run_split(path, engine, split, p):
    u_file, y_file = T.raw_files(engine, split, p)
    u = np.fromfile(u_file, dtype="<f4").astype(np.float64)
    y = np.fromfile(y_file, dtype="<f4").astype(np.float64)
    pred = T.run_model(path, engine, np.concatenate([np.zeros(LEAD), u]), p)[LEAD:]
    return pred, y


def validate(engine, weights):
    """ESR on the five validation sequences and their mean (the score export.py compares)."""
    path = temporary_checkpoint(engine, weights)
    esrs = []
    for split, positions in (("val", P.VAL_POSITIONS), ("notes", P.NOTES_POSITIONS)):
        for p in positions:
            esrs.append(esr(*run_split(path, engine, split, p)))
    os.remove(path)
    return dict(esr=esrs, score=float(np.mean(esrs)))


def measure(job):
    engine_name, kind, split, p = job
    engine = E.BY_NAME[engine_name]
    weights = exported_weights(engine, kind)
    path = temporary_checkpoint(engine, weights)
    pred, y = run_split(path, engine, split, p)
    result = dict(engine=engine_name, kind=kind, split=split, p=p, esr=esr(pred, y))
    out_gain = 10 ** (engine["out_db"] / 20)
    played = (pred - engine["offset"]) * out_gain
    result["rms_db"] = float(10 * np.log10(np.mean(played ** 2)))
    result["peak"] = float(np.max(np.abs(played)))
    result["target_rms_db"] = float(10 * np.log10(np.mean(((y - engine["offset"]) * out_gain) ** 2)))
    # silence after the engine's warm-up (0.1 s of 1e-6 times the input gain, then 0.5 s of silence)
    lo, hi = engine["gain_db"]
    warm = np.concatenate([np.full(9728, 1e-6 * 10 ** ((lo + (hi - lo) * p) / 20) * engine.get("input_scale", 1.0)),
                           np.zeros(RATE // 2)])
    quiet = T.run_model(path, engine, warm, p)
    result["silence"] = float(quiet[9727])
    result["silence_later"] = float(quiet[-1])
    if split == "val" and p == 0.5 and kind == "full":
        f, spec = spectrum(played)
        result["spectrum"] = spec.tolist()
        result["freqs"] = f.tolist()
    os.remove(path)
    return result


def spectrum(x):
    from scipy import signal
    f, pxx = signal.welch(x, RATE, nperseg=8192)
    keep = (f >= 40) & (f <= 20000)
    return f[keep][::4], 10 * np.log10(pxx[keep][::4] + 1e-20)


def plots(results, folder):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    out = []
    # level across the dial
    fig, ax = plt.subplots(figsize=(6.4, 3.4), dpi=80)
    for pedal, style in ((False, "o-"), (True, "s--")):
        pts = sorted((E.global_knob(E.BY_NAME[r["engine"]], r["p"]), r["rms_db"], r["target_rms_db"], r["peak"])
                     for r in results if r["kind"] == "full" and r["split"] == "val"
                     and (E.BY_NAME[r["engine"]]["pedal"] is not None) == pedal)
        k = [q[0] for q in pts]
        ax.plot(k, [q[1] for q in pts], style, label="model RMS, pedal %s" % ("on" if pedal else "off"))
        ax.plot(k, [20 * np.log10(q[3]) for q in pts], style, alpha=0.4, label="model peak, pedal %s" % ("on" if pedal else "off"))
    ax.plot([0, 1], [E.target_rms_db(0), E.target_rms_db(1)], "k:", label="loudness target")
    for c in E.CROSSOVERS:
        ax.axvline(c, color="grey", lw=0.5)
    ax.set_xlabel("knob (0 to 1)")
    ax.set_ylabel("dBFS")
    ax.legend(fontsize=7)
    ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "report_level.png"))
    out.append("report_level.png")
    plt.close(fig)
    # spectrum per engine at position 0.5
    fig, ax = plt.subplots(figsize=(6.4, 3.4), dpi=80)
    for r in results:
        if "spectrum" in r:
            ax.semilogx(r["freqs"], r["spectrum"], label=r["engine"])
    ax.set_xlabel("Hz")
    ax.set_ylabel("dB")
    ax.legend(fontsize=7)
    ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "report_spectrum.png"))
    out.append("report_spectrum.png")
    plt.close(fig)
    # error per knob position
    fig, ax = plt.subplots(figsize=(6.4, 3.4), dpi=80)
    for kind, style in (("full", "o-"), ("perf", "x--")):
        for engine in E.ENGINES:
            pts = sorted((E.global_knob(engine, r["p"]), r["esr"]) for r in results
                         if r["engine"] == engine["name"] and r["kind"] == kind and r["split"] == "val")
            if pts:
                ax.semilogy([q[0] for q in pts], [q[1] for q in pts], style, label="%s %s" % (engine["name"], kind), ms=3)
    ax.axhline(0.01, color="k", lw=0.5)
    ax.axhline(0.03, color="k", lw=0.5, ls=":")
    ax.set_xlabel("knob (0 to 1)")
    ax.set_ylabel("pre-emphasised ESR")
    ax.legend(fontsize=5, ncol=2)
    ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "report_error.png"))
    out.append("report_error.png")
    plt.close(fig)
    return out


def main():
    if sys.argv[1:] == ["--text"]:      # the text again from the last measurements (after editing report_notes.md)
        results = json.load(open(os.path.join(HERE, "measured.json")))
        crossovers = json.load(open(os.path.join(HERE, "crossovers.json")))
        exported = json.load(open(os.path.join(HERE, "exported.json")))
        write_report(results, exported, ["report_level.png", "report_spectrum.png", "report_error.png"], crossovers)
        return
    workers = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    jobs = []
    for engine in E.ENGINES:
        for kind in ("full", "perf"):
            for p in P.VAL_POSITIONS:
                jobs.append((engine["name"], kind, "val", p))
            for p in P.NOTES_POSITIONS:
                jobs.append((engine["name"], kind, "notes", p))
    with Pool(workers) as pool:
        results = pool.map(measure, jobs)
        crossovers = crossover_table(pool)
    with open(os.path.join(HERE, "measured.json"), "w") as f:
        json.dump([{k: v for k, v in r.items() if k not in ("spectrum", "freqs")} for r in results], f, indent=1)
    images = plots(results, MODEL_DIR)
    exported = json.load(open(os.path.join(HERE, "exported.json")))
    with open(os.path.join(HERE, "crossovers.json"), "w") as f:
        json.dump(crossovers, f, indent=1)
    write_report(results, exported, images, crossovers)


def crossover_level(job):
    """RMS in dBFS (output gain and offset applied) of the full model at one end of its channel, validation DI."""
    engine_name, p = job
    engine = E.BY_NAME[engine_name]
    path = temporary_checkpoint(engine, exported_weights(engine, "full"))
    u = E.model_input(engine, P.source("val"), p) * engine.get("input_scale", 1.0)
    pred = T.run_model(path, engine, np.concatenate([np.zeros(LEAD), u]), p)[LEAD:]
    os.remove(path)
    played = (pred - engine["offset"]) * 10 ** (engine["out_db"] / 20)
    return float(10 * np.log10(np.mean(played ** 2)))


def crossover_table(pool):
    rows = []
    for knob, lo_ch in ((0.3, 1), (0.6, 2)):
        for pedal in (False, True):
            below = next(e for e in E.ENGINES if e["channel"] == lo_ch and (e["pedal"] is not None) == pedal)
            above = next(e for e in E.ENGINES if e["channel"] == lo_ch + 1 and (e["pedal"] is not None) == pedal)
            rows.append(dict(knob=knob, pedal="on" if pedal else "off", below=below["name"], above=above["name"]))
    levels = pool.map(crossover_level, [job for r in rows for job in ((r["below"], 1.0), (r["above"], 0.0))])
    for i, r in enumerate(rows):
        r["below_db"], r["above_db"] = levels[2 * i], levels[2 * i + 1]
    return rows


def write_report(results, exported, images, crossovers):
    lines = ["# Amp models: how good they are", "",
             "Measured by `training/report.py` on the exported files. ESR is the pre-emphasised (1 - 0.85 z^-1)",
             "error-to-signal ratio over each full validation sequence (10 s at 96 kHz, one sequence each), at",
             "knob positions inside the channel between the training positions (0, 0.2, ... 1): the synthetic",
             "DI at 0.1, 0.5 and 0.9 and the recorded notes (FluidR3 electric guitars) at 0.3 and 0.7.",
             "Goals: full models at most 0.01 (channels 1, 2) and 0.03 (channel 3); light models at most 1.5",
             "times their full model; recorded notes at most twice those. A row meets its goal when its worst",
             "DI sequence is within \"goal DI\" (for a light model 1.5 times its full model's worst DI sequence)",
             "and its worst recorded-notes sequence within twice that.", "",
             "| model | updates | segments seen | train time | ESR DI (mean / worst) | ESR notes (mean / worst) | goal DI | met | silence - offset: settled / after warm-up |",
             "|---|---|---|---|---|---|---|---|---|"]
    met_all = True
    full_esr = {}
    for engine in E.ENGINES:
        for kind in ("full", "perf"):
            name = E.resource_name(engine, kind == "perf")
            rs = [r for r in results if r["engine"] == engine["name"] and r["kind"] == kind]
            val = [r["esr"] for r in rs if r["split"] == "val"]
            notes = [r["esr"] for r in rs if r["split"] == "notes"]
            goal = GOAL[engine["channel"]] if kind == "full" else 1.5 * full_esr.get(engine["name"], GOAL[engine["channel"]])
            if kind == "full":
                # the light model's goal compares like with like: its worst sequence
                # against 1.5 times the full model's worst
                full_esr[engine["name"]] = max(val)
            met = max(val) <= goal and max(notes) <= 2 * goal
            met_all &= met
            warm = max(abs(r["silence"] - engine["offset"]) for r in rs)
            settled = max(abs(r["silence_later"] - engine["offset"]) for r in rs)
            ex = exported.get(name, {})
            lines.append("| %s | %s | %s | %s s | %.4f / %.4f | %.4f / %.4f | %.4f | %s | %.1e / %.1e |" % (
                name, ex.get("updates", "-"), ex.get("segments", "-"), ex.get("seconds", "-"), np.mean(val), max(val),
                np.mean(notes), max(notes), goal, "yes" if met else "no", max(settled, ex.get("silence_steady", 0.0)), warm))
    lines += ["", "Data: every model saw batches of 32 segments of 8192 trained samples (8 x 1024, an update after each)",
              "from two synthetic DI performances of 24 s (seeds 1 and 4) rendered at six knob positions through",
              "the reference amplifier; segments seen = 32 x batches. A run of 12 batches continues the same 32",
              "streams (about 1 s each, 4096 warm-up samples at the start of the run). Validation audio is never trained on. Silence: the output at zero input minus the engine's",
              "offset, settled (after 0.6 s here, and after 1 s between the 21 knob positions of the fix in the export) and just after the",
              "engine's 0.1 s warm-up.", "",
              "## Level across the dial", "",
              "Output with the engine's output gain and offset applied, per validation position (synthetic DI):", "",
              "| engine | knob | RMS dBFS (model) | RMS dBFS (target) | peak |", "|---|---|---|---|---|"]
    for r in sorted((r for r in results if r["kind"] == "full" and r["split"] == "val"),
                    key=lambda r: (E.BY_NAME[r["engine"]]["pedal"] is not None, E.global_knob(E.BY_NAME[r["engine"]], r["p"]))):
        lines.append("| %s | %.2f | %.1f | %.1f | %.2f |" % (r["engine"], E.global_knob(E.BY_NAME[r["engine"]], r["p"]),
                                                           r["rms_db"], r["target_rms_db"], r["peak"]))
    lines += ["", "Across the crossovers (validation DI, the two engines that meet at each crossover, each at its end",
              "of the channel):", "", "| crossover | pedal | below: engine, RMS dBFS | above: engine, RMS dBFS | step dB |",
              "|---|---|---|---|---|"]
    for r in crossovers:
        lines.append("| %.1f | %s | %s %.1f | %s %.1f | %+.1f |" % (r["knob"], r["pedal"], r["below"], r["below_db"], r["above"],
                                                             r["above_db"], r["above_db"] - r["below_db"]))
    lines += ["", "The targets are levelled so that a held loud note (110 Hz at -6 dBFS) comes out at one level",
              "over the whole dial (-15.5 dBFS RMS at knob 0 rising 1 dB to knob 1); softer notes rise with the",
              "knob as the drive compresses them more, and since the voicings compress alike on both sides of a",
              "crossover, held notes of every level meet there. The validation DI above is a performance with",
              "many soft notes, so its level still rises over the dial and differs a little across the crossovers.",
              "Channel 3 has no conditioning input, so one level correction holds for its whole range (set at",
              "its knob 0).", ""]
    for img in images:
        lines.append("![%s](%s)" % (img, img))
        lines.append("")
    lines.append("All goals met." if met_all else "Not all goals are met: see the rows marked \"no\" and the notes below.")
    notes = os.path.join(HERE, "report_notes.md")
    if os.path.exists(notes):
        lines += ["", open(notes).read().rstrip()]
    with open(os.path.join(MODEL_DIR, "REPORT.md"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
