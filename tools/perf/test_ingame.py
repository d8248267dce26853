#!/usr/bin/env python3
"""How ingame.py reads the renderer's occupancy from a record of thread switches: the share
of the time each number of its threads was on a CPU, and how much of the time none was the
game's thread ran."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ingame  # noqa: E402

RENDERER = {1, 2}
GAME = 9


class RendererOccupancyTest(unittest.TestCase):
    def test_occupancy_from_switches(self):
        # (time, thread leaving a CPU, thread taking it); 0 is the idle task, 5 another
        # program's thread.
        cases = [
            ("two renderer threads, then the game's thread alone, then nobody",
             [(0, 0, 1), (1, 0, 2), (3, 1, 0), (4, 2, GAME), (6, GAME, 0), (8, 0, 1)],
             [0.5, 0.25, 0.25], 0.5),
            ("a thread first seen leaving was on a CPU from the start",
             [(0, 0, 5), (2, 1, 0)],
             [0.0, 1.0, 0.0], 0.0),
            ("other programs' threads count for nothing",
             [(0, 0, 5), (1, 5, 6), (2, 6, 0)],
             [1.0, 0.0, 0.0], 0.0),
        ]
        for name, switches, shares, game in cases:
            with self.subTest(name):
                got_shares, got_game = ingame.renderer_occupancy(switches, RENDERER, GAME)
                self.assertEqual(len(got_shares), len(RENDERER) + 1)
                for got, want in zip(got_shares, shares):
                    self.assertAlmostEqual(got, want)
                self.assertAlmostEqual(got_game, game)

    def test_too_few_switches_tell_nothing(self):
        self.assertEqual(ingame.renderer_occupancy([], RENDERER, GAME), (None, None))
        self.assertEqual(ingame.renderer_occupancy([(0, 0, 1)], RENDERER, GAME), (None, None))

    def test_a_recorded_line_is_read(self):
        line = ("17716 27648.166016: prev_comm=llvmpipe-0 prev_pid=17716 prev_prio=120 prev_state=S ==> "
                "next_comm=swapper/0 next_pid=0 next_prio=120")
        m = ingame.SWITCH.match(line)
        self.assertIsNotNone(m)
        self.assertEqual((float(m.group(1)), int(m.group(2)), int(m.group(3))), (27648.166016, 17716, 0))


if __name__ == "__main__":
    unittest.main()
