#pragma once
// The handwriting parameter vector: the ink resampled into Points points at
// equal arc length (pen-up travel adds no length), centred on its centroid,
// turned back to the line it runs along and divided by its radius of
// gyration, so that place, size, a few degrees of tilt and the pad's shape
// do not matter; each point gives x, y and the pace there: the writing time
// per length of ink, the length in radii of the writing, as a logarithm. A
// writer's rhythm shows in where the pen slows and hurries, and the speed
// of the whole writing tells apart writers whose words look alike; the
// share of the writing time gone at a point sums every hurry before it and
// tells writers apart far less.
// Writing time counts the pen moving only: a step far slower
// than the sample's usual pace (the pen resting) counts as written at a
// third of that pace, and pen-up gaps count nothing. The points are averaged with their
// neighbours along the writing, the later ones over more of it, and the
// centroid, line and radius come from the writing's first part, so that an
// end drawn out or cut short moves little. Besides, at each point: the
// lifts of the pen in that stretch of ink (each by how far the pen moved
// while up), the turns of the pen across the line there, and the height of
// the last turn in radii; these show a word's strokes and peaks where each
// falls, which the smoothed x and y no longer show. Layout: x of every
// point, then y, pace, lifts, turns and height (Channels blocks of Points).
//
// The raw vector is then normalised feature by feature: centred on the mean
// of a population of writers and divided by the spread of one writer's own
// samples (the population's average). The population is built in (seeded
// synthetic writers); a template pins the normalisation that a container was
// trained with, and holds nothing of the writer: containers of any two
// writers carry the same template.
//
// The parameters handed out are built from the normalised vector's values
// along the discriminant directions of the built-in population
// (modules/common/Discriminant.h): a tail cut short or a change of pace
// moves many neighbouring features together; along the directions they are
// uncorrelated within a writer and each tells writers apart. The directions
// come from the built-in writers alone, as the normalisation. Why cosines
// of them are handed out, and not the values: Kernel.

#include <cstdint>
#include <vector>

#include "modules/pen/PenStrokes.h"

namespace Pen {

constexpr int32_t Points = 80;
constexpr int32_t Channels = 6;
constexpr int32_t Features = Channels * Points;
// The standard converter schemes take this many handwriting parameters.
static_assert(Features == 480);

// Raw features into out[Features]; false for a sample whose ink has no
// length or no extent.
bool features(const Sample& sample, float* out);

// The sample with the end of its writing cut short by at least that share
// of its ink, in whole steps, down to 3 points: the last stroke at least a
// quarter as long as the longest ends the writing (a bar or a dot may
// follow it). False where it has too few points or the share is not above 0.
bool cutShort(const Sample& sample, double share, Sample& out);

struct Norm {
    std::vector<float> mean = std::vector<float>(size_t(Features), 0.0f);
    std::vector<float> scale = std::vector<float>(size_t(Features), 1.0f);
};

// The normalisation of the built-in population (computed once, with its
// discriminant directions).
const Norm& builtInNorm();
void normalise(const float* raw, const Norm& norm, float* out);
// The sample's values along the Directions strongest built-in discriminant
// directions, in units of a writer's own spread. Measured on the tuning
// writers while the directions themselves were handed out: more directions
// let a writer's own samples fail more often, fewer let look-alike writers
// in (at 20, strangers two to three own spreads off in every direction
// still gave the key; 28 halved the strangers within four bits of it and
// cost the owners nothing).
constexpr int32_t Directions = 28;
// The parameters handed out: parameter j is cos(w_j . z + b_j), z the
// values along the directions, w_j and b_j drawn once from a fixed seed
// (w_j normal, Kernel / sqrt(Directions) in each direction; b_j uniform
// over a turn), centred on the built-in population and divided by a
// writer's own spread there. The converter's neurons have no bias: over
// the directions themselves each code bit is a half-space through the
// population's centre, and a stranger on the owner's side of enough of
// them, however far off, gave the key. A neuron over the cosines answers
// to how far a sample lies from the owner's: the cosines of a stranger far
// off are unrelated to the owner's. Kernel sets how far.
// Measured on the reported writers against the directions and their
// squares handed out before: the nearest stranger missed 26.6 bits of the
// key on average over the owners, against 17; none of 4.8 million
// strangers' samples gave it; the worst writer's samples gave it at least
// 80% of the time in 8 runs of 8 (before, 19 of 28) and the owners' 97.5%
// against 97.75%. On words with round letters strangers' samples gave it
// 40 times in 4.2 million against 52 in 3.6 million, the owners' 96.6% of
// the time against 97.0%. At 0.2 strangers came nearer and the owners
// gained nothing; at 0.25, on the tuning writers, the owners' samples
// failed more often. Every parameter mixes all the directions, so that no
// parameter rules the neurons that read it (a neuron ruled by one shows its
// code bit in the sign of that parameter's weight, and a vote over a stolen
// container's weight signs finds the key).
constexpr double Kernel = 0.22;
void toParameters(const float* raw, const Norm& norm, float* out);

// The template: layout version, point count, channels, 0, then the Features
// means and the Features scales. Version 12 hands out cosines of the
// directions (the means and scales are as in 10); 11 handed out squared
// parameters; 10 took lifts and turns by the stretch where they fall, not
// as counts so far, and turns counted at several shares; 9 handed out 28
// directions, not 20: the same means and scales then give other
// parameters. 8 added lifts, turns and height, at half the points; 7 took
// the pace in time per radius of the writing and turned the writing back
// to its line, not its main axis; 6 handed the parameters out along the
// discriminant directions; 5 took the pace, not the share of the writing
// time. A template of an earlier version is refused, so that its container
// asks to be made again.
constexpr int32_t TemplateVersion = 12;
constexpr int32_t TemplateHead = 4;
constexpr int32_t TemplateSize = TemplateHead + 2 * Features;
void toTemplate(const Norm& norm, float* out);
// False for anything but a well-formed template of this layout.
bool fromTemplate(const float* in, int32_t count, Norm& norm);

// Raw feature vectors of the built-in foreign writers, one sample each,
// AlienCount * Features values. Enough of them that the few whose words look
// like an owner's are among them: training keeps a container that one of
// them comes near tighter. Of 160, one came near the owners that strangers
// came near in one case of eight, of 2,000 in most.
constexpr int32_t AlienCount = 2000;
const std::vector<float>& alienFeatures();

// Seed ranges of the built-in writers; other users of the synthetic
// writers stay below them.
constexpr uint32_t PopulationSeed = 0x70000000u;
constexpr uint32_t AlienSeed = 0x78000000u;

} // namespace Pen
