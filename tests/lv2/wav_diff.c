/*
  Compares two audio files sample by sample.

  usage: wav-diff A.wav B.wav
  Prints "frames=N channels=C max=D peak=P" (D the largest absolute difference, P the largest
  absolute sample of A) and exits 0, or exits 1 when the files differ in rate, channels or length.
*/

#include <sndfile.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static SNDFILE* openFile (const char* path, SF_INFO* info)
{
    info->format = 0;
    SNDFILE* file = sf_open (path, SFM_READ, info);
    if (file == NULL)
    {
        fprintf (stderr, "wav-diff: cannot read %s\n", path);
        exit (2);
    }
    return file;
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: wav-diff A.wav B.wav\n");
        return 2;
    }

    SF_INFO a, b;
    SNDFILE* fa = openFile (argv[1], &a);
    SNDFILE* fb = openFile (argv[2], &b);
    if (a.samplerate != b.samplerate || a.channels != b.channels || a.frames != b.frames)
    {
        printf ("shape differs: %d Hz %d ch %lld frames against %d Hz %d ch %lld frames\n", a.samplerate,
                a.channels, (long long) a.frames, b.samplerate, b.channels, (long long) b.frames);
        return 1;
    }

    enum { chunk = 4096 };
    float* bufA = (float*) malloc (sizeof (float) * chunk * (size_t) a.channels);
    float* bufB = (float*) malloc (sizeof (float) * chunk * (size_t) a.channels);
    double maxDiff = 0.0, peak = 0.0;
    sf_count_t got;
    while ((got = sf_readf_float (fa, bufA, chunk)) > 0)
    {
        if (sf_readf_float (fb, bufB, got) != got)
        {
            printf ("short read in %s\n", argv[2]);
            return 1;
        }
        for (sf_count_t i = 0; i < got * a.channels; ++i)
        {
            const double d = fabs ((double) bufA[i] - (double) bufB[i]);
            if (d > maxDiff || isnan (d))
                maxDiff = isnan (d) ? INFINITY : d;
            if (fabs ((double) bufA[i]) > peak)
                peak = fabs ((double) bufA[i]);
        }
    }

    printf ("frames=%lld channels=%d max=%.9g peak=%.9g\n", (long long) a.frames, a.channels, maxDiff, peak);
    free (bufA);
    free (bufB);
    sf_close (fa);
    sf_close (fb);
    return 0;
}
