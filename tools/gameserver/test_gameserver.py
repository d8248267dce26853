#!/usr/bin/env python3
"""The local game server's own tests: the scripts' answers, the request log and the
hostile modes, against a server started in this process on a free loopback port."""

import http.client
import json
import os
import sqlite3
import sys
import tempfile
import threading
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gameserver  # noqa: E402


# The tables as a server from before secrets made them (players, friends, messages).
SCHEMA_BEFORE_SECRETS = """
CREATE TABLE users (name TEXT PRIMARY KEY, general TEXT, regiment TEXT,
    rank INTEGER DEFAULT 0, xp INTEGER DEFAULT 0, badge_bg TEXT, badge_crest TEXT,
    badge_inset TEXT, logo BLOB);
CREATE TABLE friends (a TEXT, b TEXT, UNIQUE(a, b));
CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, sender TEXT,
    target TEXT, date TEXT, text TEXT);
"""


def read_secrets(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert lines[0] == "[secrets]", lines
    return dict(line.split(" = ", 1) for line in lines[1:])


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="gameserver-test-")
        self.serve(self.data)

    def serve(self, folder):
        """A seeded server on the folder's database (made, or brought up to date)."""
        store = gameserver.Store(folder)
        self.store = store
        store.seed(os.path.join(folder, "seed-secrets.ini"))
        # What the seeding gave out: the only way to act as a seeded player.
        self.secrets = read_secrets(os.path.join(folder, "seed-secrets.ini"))
        self.control = gameserver.ControlState()
        self.server = gameserver.GameServer(("127.0.0.1", 0), store, self.control, False)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05})
        self.thread.start()

    def tearDown(self):
        self.control.stop.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

    def get(self, path, timeout=5):
        with urllib.request.urlopen("http://127.0.0.1:%d/%s" % (self.port, path), timeout=timeout) as r:
            return r.read().decode("utf-8")

    def sign_up(self, name, general="G", regiment="R"):
        reply = self.get("server/updateprofile.php?&username=%s&generalname=%s&regimentname=%s&signedup="
                         % (urllib.parse.quote(name), general, regiment))
        self.assertIn("response,true,", reply, name)
        secret = [line.split(",")[1] for line in reply.splitlines() if line.startswith("secret,")]
        self.assertEqual(len(secret), 1, reply)
        self.secrets[name] = secret[0]
        return secret[0]

    def key(self, name):
        return "&secret=" + self.secrets[name]

    def user_row(self, name):
        db = self.store.connect()
        try:
            return db.execute("SELECT name, general, regiment, secret_hash, logo FROM users WHERE name=?",
                              (name,)).fetchone()
        finally:
            db.close()

    def post(self, path, body):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        try:
            c.request("POST", "/" + path, body=body, headers={"Content-Type": "application/octet-stream"})
            r = c.getresponse()
            return r.status, r.read().decode()
        finally:
            c.close()

    def test_messages_only_newer_than_topid_and_quoted(self):
        key = self.key("recruit")
        all_ = self.get("server/get_messages.php?&username=recruit&topid=-1" + key).splitlines()
        self.assertEqual(len(all_), 4)
        self.assertTrue(all_[0].startswith('##,1,ironhide,'))
        self.assertTrue(all_[0].endswith('"'))
        newer = self.get("server/get_messages.php?&username=recruit&topid=3" + key).splitlines()
        self.assertEqual([l.split(",")[1] for l in newer], ["4"])

    def test_friendship_round_trip_is_transactional(self):
        key = self.key("recruit")
        self.assertIn("response,true,",
                      self.get("server/accept_friendship_invite.php?&use=recruit&friend=tankgirl" + key))
        self.assertIn("response,false,",
                      self.get("server/accept_friendship_invite.php?&use=recruit&friend=tankgirl" + key))
        friends = self.get("server/get_friends.php?&username=recruit" + key)
        self.assertEqual(friends, "#,ironhide,\n#,tankgirl,\n")
        self.assertEqual(self.get("server/get_friendship_invites_recvd.php?&username=recruit" + key), "")

    def test_badge_upload_strips_the_tag_and_logs_a_change(self):
        tag = b"recruit".ljust(32, b"\0")
        status, body = self.post("server/upload_regiment_logo.php?username=recruit" + self.key("recruit"),
                                 tag + b"\xff\xd8jpeg")
        self.assertEqual(status, 200)
        self.assertIn("response,true,", body)
        self.assertIn("response,true,", self.get("server/get_regiment_badge.php?&use=x&badge_user=recruit"))
        with urllib.request.urlopen("http://127.0.0.1:%d/server/regiment_logos/recruit.jpg" % self.port) as r:
            self.assertEqual(r.read(), b"\xff\xd8jpeg")
        self.assertIn("#,newlogo,recruit,", self.get("server/get_data_changes.php?&username=x&date=0-00-00"))
        # A tag naming someone else is refused.
        status, body = self.post("server/upload_regiment_logo.php?username=recruit" + self.key("recruit"),
                                 b"ironhide".ljust(32, b"\0") + b"x")
        self.assertIn("response,false,", body)

    def test_request_log_keeps_key_order_and_bodies(self):
        self.get("server/add_message.php?&username=a%20b&target=ironhide&message=x%2Cy%20%C3%A9")
        self.post("server/postmetrics.php?username=recruit", b"[metrics]\n")
        log = json.loads(self.get("control/log"))
        self.assertEqual(log[0]["keys"], [["username", "a b"], ["target", "ironhide"], ["message", "x,y \u00e9"]])
        self.assertEqual(bytes.fromhex(log[1]["body"]), b"[metrics]\n")

    def test_hostile_modes(self):
        friends = "server/get_friends.php?&username=recruit" + self.key("recruit")
        self.get("control/mode?script=get_friends.php&mode=html500")
        with self.assertRaises(urllib.error.HTTPError):
            self.get(friends)
        self.get("control/mode?script=get_friends.php&mode=truncated")
        with self.assertRaises(http.client.IncompleteRead):
            self.get(friends)
        self.get("control/mode?script=get_friends.php&mode=stall")
        with self.assertRaises(Exception):
            self.get(friends, timeout=0.5)
        self.get("control/clear")
        self.assertEqual(self.get(friends), "#,ironhide,\n")

    def test_sign_up_refuses_unsafe_names_and_greets_new_players(self):
        self.server.seeded = True
        for bad in ("..%2Fx", "a%2Fb", "a%5Cb", "a%01b", "x" * 65):
            self.assertIn("response,false,", self.get("server/updateprofile.php?&username=%s&generalname=G&regimentname=R" % bad))
        self.sign_up("newbie")
        self.assertEqual(self.get("server/get_friendship_invites_recvd.php?&username=newbie" + self.key("newbie")),
                         "#,tankgirl,\n")
        # A returning player is not invited again.
        self.get("server/reject_friendship_invite.php?&use=newbie&friend=tankgirl" + self.key("newbie"))
        self.assertIn("response,true,", self.get("server/updateprofile.php?&username=newbie&generalname=G2"
                                                 "&regimentname=R2&signedup=newbie" + self.key("newbie")))
        self.assertEqual(self.get("server/get_friendship_invites_recvd.php?&username=newbie" + self.key("newbie")),
                         "")
        self.get("control/mode?script=invite_friend.php&mode=refuse")
        self.assertIn("response,false,",
                      self.get("server/invite_friend.php?&username=newbie&target=recruit" + self.key("newbie")))

    def test_a_taken_name_is_refused_unless_it_is_the_players_own(self):
        secret = self.sign_up("owner")
        wrong = "0" * 64
        # Naming oneself as signed up, or the name in other letters, is no way in: only the secret is.
        for typed, signed_up, key in (("owner", "", ""), ("owner", "owner", ""), ("owner", "owner", wrong),
                                      ("OWNER", "", secret), ("Owner", "owner", secret)):
            reply = self.get("server/updateprofile.php?&username=%s&generalname=X&regimentname=Y&signedup=%s"
                             "&secret=%s" % (typed, signed_up, key))
            self.assertIn("message,The player name %s is taken. Please choose another.,\nresponse,false,\n" % typed,
                          reply, (typed, signed_up, key))
        self.assertIn("general_name = G\n", self.get("server/getuserprofile.php?&username=x&profilename=owner"))
        reply = self.get("server/updateprofile.php?&username=owner&generalname=G2&regimentname=R2&signedup=owner"
                         "&secret=" + secret)
        self.assertEqual(reply, "message,OK,\nresponse,true,\n", "a change gives no new secret")
        self.assertIn("general_name = G2\n", self.get("server/getuserprofile.php?&username=x&profilename=owner"))

    def test_another_players_profile_cannot_be_overwritten(self):
        before = self.get("server/getuserprofile.php?&username=x&profilename=ironhide")
        for query in ("username=ironhide&signedup=ironhide&generalname=EVIL",
                      "username=ironhide&signedup=ironhide&generalname=EVIL&secret=" + self.secrets["recruit"],
                      "username=ironhide&generalname=EVIL&regimentname=EVIL"):
            reply = self.get("server/updateprofile.php?&" + query)
            self.assertEqual(reply, "message,The player name ironhide is taken. Please choose another.,\n"
                                    "response,false,\n", query)
        self.assertEqual(self.get("server/getuserprofile.php?&username=x&profilename=ironhide"), before)
        self.assertIn("response,true,", self.get("server/updateprofile.php?&username=ironhide&generalname=Own"
                                                 "&regimentname=Wolves" + self.key("ironhide")))
        self.assertIn("general_name = Own\n", self.get("server/getuserprofile.php?&username=x&profilename=ironhide"))

    def test_every_script_that_changes_a_players_data_needs_their_secret(self):
        recruit, wrong = self.key("recruit"), "&secret=" + self.secrets["ironhide"]

        def count(sql, *args):
            db = self.store.connect()
            try:
                return db.execute(sql, args).fetchone()[0]
            finally:
                db.close()

        posted = self.get("server/postchallenge.php?&use=recruit&rec=All&name=Mine&desc=d&at=1&def=1&time=1"
                          "&esc=1&custom=0" + recruit)
        ztkid = posted.split(",")[1]
        self.assertIn("response,true,", posted)
        self.sign_up("helper")
        self.assertIn("response,true,",
                      self.get("server/invite_friend.php?&username=helper&target=recruit" + self.key("helper")))
        tag = b"recruit".ljust(32, b"\0")
        # (what, GET path or (POST path, body), how much of the player's data it changes)
        cases = [
            ("profile", "updateprofile.php?&username=recruit&generalname=EVIL&regimentname=EVIL&signedup=recruit",
             lambda: count("SELECT COUNT(*) FROM users WHERE general='EVIL'")),
            ("badge", ("upload_regiment_logo.php?username=recruit", tag + b"\xff\xd8x"),
             lambda: count("SELECT COUNT(*) FROM users WHERE logo IS NOT NULL")),
            ("metrics", ("postmetrics.php?username=recruit", b"[metrics]\n"),
             lambda: count("SELECT COUNT(*) FROM metrics")),
            ("post", "postchallenge.php?&use=recruit&rec=All&name=Evil&desc=d&at=1&def=1&time=1&esc=1&custom=0",
             lambda: count("SELECT COUNT(*) FROM challenges")),
            ("package", ("uploadchallenge.php?username=recruit", ztkid.encode().ljust(32, b"\0") + b"PK"),
             lambda: count("SELECT COUNT(*) FROM challenges WHERE zip IS NOT NULL")),
            ("rate", "ratechallenge.php?&use=recruit&ztkid=seed0001&enjoy=1&diff=1&comment=spam",
             lambda: count("SELECT ratings FROM challenges WHERE ztkid='seed0001'") +
             count("SELECT COUNT(*) FROM comments")),
            ("invite", "invite_friend.php?&username=recruit&target=tankgirl",
             lambda: count("SELECT COUNT(*) FROM invites")),
            ("accept", "accept_friendship_invite.php?&use=recruit&friend=tankgirl",
             lambda: count("SELECT COUNT(*) FROM friends")),
            ("reject", "reject_friendship_invite.php?&use=recruit&friend=helper",
             lambda: count("SELECT COUNT(*) FROM invites")),
            ("cancel", "delete_friendship_invite.php?&use=recruit&friend=sgt_rook",
             lambda: count("SELECT COUNT(*) FROM invites")),
            ("unfriend", "delete_friend.php?&use=recruit&friend=ironhide",
             lambda: count("SELECT COUNT(*) FROM friends")),
            ("achievement", "add_achievement.php?&username=recruit&achievement=ACH_FAKE",
             lambda: count("SELECT COUNT(*) FROM achievements")),
            ("message", "add_message.php?&username=recruit&target=ironhide&message=spam",
             lambda: count("SELECT COUNT(*) FROM messages")),
            ("delete message", "delete_message.php?&use=recruit&messageid=1",
             lambda: count("SELECT COUNT(*) FROM messages")),
            ("delete challenge", "delete_challenge.php?&use=recruit&challengeid=" + ztkid,
             lambda: count("SELECT COUNT(*) FROM challenges")),
        ]
        for what, request, changed in cases:
            before = changed()
            for key in ("", wrong, "&secret=", "&secret=" + "A" * 64):
                if isinstance(request, tuple):
                    status, reply = self.post("server/" + request[0] + key, request[1])
                else:
                    reply = self.get("server/" + request + key)
                lines = reply.splitlines()
                self.assertEqual(lines[-1], "response,false,", (what, key, reply))
                self.assertTrue(lines[0].startswith("message,") and len(lines[0]) > 12, (what, reply))
                self.assertEqual(changed(), before, "%s changed data without the secret (%r)" % (what, key))
            if isinstance(request, tuple):
                status, reply = self.post("server/" + request[0] + recruit, request[1])
            else:
                reply = self.get("server/" + request + recruit)
            self.assertIn("response,true,", reply, what)
            self.assertNotEqual(changed(), before, "%s with the secret changes the data" % what)
        # Anonymous statistics still need no player.
        status, reply = self.post("server/postmetrics.php?username=", b"[metrics]\n")
        self.assertIn("response,true,", reply)

    def test_a_players_inbox_friends_and_invitations_are_read_only_with_their_secret(self):
        self.sign_up("helper")
        self.assertIn("response,true,",
                      self.get("server/invite_friend.php?&username=helper&target=recruit" + self.key("helper")))
        # (what, GET path, the list as the player sees it)
        cases = [
            ("inbox", "get_messages.php?&username=recruit&topid=-1", None),
            ("inbox since", "get_messages.php?&username=recruit&topid=3", None),
            ("friends", "get_friends.php?&username=recruit", "#,ironhide,\n"),
            ("invitations sent", "get_friendship_invites_sent.php?&username=recruit", "#,sgt_rook,\n"),
            ("invitations received", "get_friendship_invites_recvd.php?&username=recruit",
             "#,helper,\n#,tankgirl,\n"),
        ]
        wrong_keys = [("no secret", ""), ("an empty secret", "&secret="),
                      ("another player's secret", "&secret=" + self.secrets["ironhide"]),
                      ("the secret in capitals", "&secret=" + self.secrets["recruit"].upper()),
                      ("a second secret key after a wrong one", "&secret=%s&secret=%s"
                       % ("0" * 64, self.secrets["recruit"]))]
        for what, request, expected in cases:
            for why, key in wrong_keys:
                reply = self.get("server/" + request + key)
                # A refusal the game reads as one, and as an empty list by a game that reads
                # only the "#" lines: nothing of the player's in it.
                self.assertEqual(reply, "message,This game is not signed up as recruit.,\nresponse,false,\n",
                                 (what, why))
            reply = self.get("server/" + request + self.key("recruit"))
            if expected is not None:
                self.assertEqual(reply, expected, what)
            else:
                self.assertTrue(reply.startswith("##,") and "response" not in reply, (what, reply))
        self.assertEqual(len(self.get("server/get_messages.php?&username=recruit&topid=-1"
                                      + self.key("recruit")).splitlines()), 4)
        # No name, or a name nobody holds, reads nothing either.
        for request in ("get_messages.php?&username=&topid=-1", "get_friends.php?&username=nobody_yet",
                        "get_friendship_invites_recvd.php?&topid=-1"):
            reply = self.get("server/" + request)
            self.assertTrue(reply.startswith("message,") and reply.endswith("response,false,\n"), (request, reply))
        # What any player is shown of another stays open to all.
        for request, shows in (("getuserprofile.php?&username=x&profilename=recruit", "general_name = Anna Kovacs"),
                               ("get_achievements.php?&username=x&profile=recruit", "#,ACH_FIRST_VICTORY,"),
                               ("get_challenge_list.php?&username=x&topchalid=-1", "##,seed0001,"),
                               ("getchallengedetails.php?&username=x&ztkid=seed0001&profilename=ironhide",
                                "tankgirl,"),
                               ("get_data_changes.php?&username=x&date=0-00-00", ""),
                               ("get_regiment_badge.php?&use=x&badge_user=recruit", "response,false,"),
                               ("check_update.php?&use=x&current_version=1.008000", "message,none,")):
            self.assertIn(shows, self.get("server/" + request), request)

    def test_the_badge_upload_never_creates_a_player(self):
        for name in ("IRONHIDE", "nobody_yet"):
            tag = name.encode().ljust(32, b"\0")
            for key in ("", self.key("ironhide")):
                status, reply = self.post("server/upload_regiment_logo.php?username=%s%s" % (name, key),
                                          tag + b"\xff\xd8x")
                self.assertIn("response,false,", reply, (name, key))
            self.assertIsNone(self.user_row(name), name)
            self.assertIn("response,false,", self.get("server/get_regiment_badge.php?&use=x&badge_user=" + name))
        self.assertIsNone(self.user_row("ironhide")[4], "ironhide's badge is untouched")

    def test_names_that_only_look_alike_are_the_same_name(self):
        self.sign_up("\u00d6laf")  # "Ölaf", composed
        look_alikes = [
            "\u00f6laf",                # other letter case
            "\u00d6LAF",
            "O\u0308laf",               # decomposed
            "\uff2f\u0308\uff4c\uff41\uff46",  # full-width forms
            "IRONHIDE", "IronHide",     # a seeded player
            "\u2160ronhide",            # Roman numeral one for the I
        ]
        hiding = [
            "\u00d6l\u200baf",          # zero-width space
            "\u00d6l\u00adaf",          # soft hyphen
            "new\u200dplayer",          # zero-width joiner
            "new\u2028player",          # line separator
            "newplayer\u3164",          # Hangul filler
            " newplayer", "newplayer ", "newplayer\u00a0", "\u3000newplayer",
        ]
        for name in look_alikes + hiding:
            reply = self.get("server/updateprofile.php?&username=%s&generalname=G&regimentname=R&signedup=%s"
                             % (urllib.parse.quote(name), urllib.parse.quote(name)))
            self.assertEqual(reply, "message,The player name %s is taken. Please choose another.,\n"
                                    "response,false,\n" % name, repr(name))
            self.assertIsNone(self.user_row(name), repr(name))
        # Its holder goes on under the name as signed up.
        self.assertIn("response,true,", self.get("server/updateprofile.php?&username=%C3%96laf&generalname=G2"
                                                 "&regimentname=R2" + self.key("\u00d6laf")))
        # A plain name with a space inside is a name of its own.
        self.sign_up("new player")

    def test_the_secret_is_given_once_and_kept_only_as_its_hash(self):
        secret = self.sign_up("keeper")
        self.assertRegex(secret, "^[0-9a-f]{64}$")
        stored = self.user_row("keeper")[3]
        self.assertNotEqual(stored, secret)
        with open(os.path.join(self.data, "gameserver.sqlite"), "rb") as f:
            self.assertNotIn(secret.encode(), f.read())
        self.assertTrue(gameserver.holds_secret(stored, secret))
        self.assertFalse(gameserver.holds_secret(stored, secret[:-1] + "0" if secret[-1] != "0" else secret[:-1] + "1"))
        self.assertFalse(gameserver.holds_secret(None, ""))
        self.assertNotEqual(self.secrets["recruit"], self.secrets["ironhide"])
        self.assertEqual(os.stat(os.path.join(self.data, "seed-secrets.ini")).st_mode & 0o077, 0,
                         "the seeding's secrets are for their owner's eyes only")
        # Request lines as the server's own log would show them.
        self.assertEqual(gameserver.without_secrets("GET /server/x.php?&use=a&secret=%s&b=1 HTTP/1.1" % secret),
                         "GET /server/x.php?&use=a&secret=*&b=1 HTTP/1.1")

    def test_a_database_from_an_earlier_run_keeps_its_players(self):
        self.tearDown()
        folder = tempfile.mkdtemp(prefix="gameserver-old-")
        old = sqlite3.connect(os.path.join(folder, "gameserver.sqlite"))
        old.executescript(SCHEMA_BEFORE_SECRETS)
        for name, general, rank, xp in (("veteran", "Old General", 4, 900), ("\u00d6laf", "Big", 1, 10),
                                        ("\u00f6laf", "Small", 1, 20), ("ironhide", "Viktor Strand", 5, 8800)):
            old.execute("INSERT INTO users (name, general, regiment, rank, xp) VALUES (?,?,'Old Guard',?,?)",
                        (name, general, rank, xp))
        old.execute("INSERT INTO friends VALUES ('veteran', 'ironhide')")
        old.execute("INSERT INTO messages (sender, target, date, text) VALUES ('ironhide','veteran','2020-1-1','hi')")
        old.commit()
        old.close()
        self.serve(folder)
        profile = self.get("server/getuserprofile.php?&username=x&profilename=veteran")
        self.assertIn("general_name = Old General\nregiment_name = Old Guard\nrank = 4\nxp = 900\n", profile)
        self.assertIsNone(self.user_row("veteran")[3], "no secret until claimed")
        self.assertIn("ironhide", self.secrets, "a seeded player from the old run gets its secret from the seeding")

        # Until claimed, nothing is done in the player's name, and the reason is given.
        reply = self.get("server/add_message.php?&username=veteran&target=ironhide&message=x")
        self.assertIn("save the profile again", reply)
        self.assertIn("response,false,", reply)
        # Nor is its own data read: its friends and messages wait for the claim.
        for read in ("get_friends.php?&username=veteran", "get_messages.php?&username=veteran&topid=-1"):
            reply = self.get("server/" + read)
            self.assertTrue(reply.endswith("save the profile again to keep the name.,\nresponse,false,\n"), reply)
        # A claim never signs a new player up.
        self.assertIn("There is no player nobody_yet.",
                      self.get("server/updateprofile.php?&username=nobody_yet&signedup=nobody_yet"))
        self.assertIsNone(self.user_row("nobody_yet"))
        # Only a game that names itself signed up as the player claims it: its own.
        for signed_up in ("", "someone"):
            self.assertIn("is taken", self.get("server/updateprofile.php?&username=veteran&signedup=" + signed_up))
        claim = self.get("server/updateprofile.php?&username=veteran&signedup=veteran")
        self.assertRegex(claim, "^message,OK,\nsecret,[0-9a-f]{64},\nresponse,true,\n$")
        secret = claim.split("\n")[1].split(",")[1]
        self.assertIn("general_name = Old General\n",
                      self.get("server/getuserprofile.php?&username=x&profilename=veteran"), "the claim keeps the names")
        # With the claimed secret, the friends and messages of the earlier run are there.
        self.assertEqual(self.get("server/get_friends.php?&username=veteran&secret=" + secret), "#,ironhide,\n")
        self.assertIn(",ironhide,", self.get("server/get_messages.php?&username=veteran&topid=-1&secret=" + secret))
        # Once claimed, no one claims it again, however they name themselves.
        self.assertIn("is taken", self.get("server/updateprofile.php?&username=veteran&signedup=veteran"))
        self.assertIn("response,true,", self.get("server/add_message.php?&username=veteran&target=ironhide"
                                                 "&message=back&secret=" + secret))
        # A seeded name has the seeding's secret: it cannot be claimed.
        self.assertIn("is taken", self.get("server/updateprofile.php?&username=ironhide&signedup=ironhide"))
        # Two old names that look alike: the first to claim keeps it, the other is refused.
        self.assertIn("secret,", self.get("server/updateprofile.php?&username=%C3%B6laf&signedup=%C3%B6laf"))
        self.assertIn("is taken", self.get("server/updateprofile.php?&username=%C3%96laf&signedup=%C3%96laf"))
        # Opened again, the brought-up database is taken as it is.
        self.tearDown()
        self.serve(folder)
        self.assertEqual(self.secrets, {}, "the seeded players keep the secrets they have")
        self.assertIn("response,true,", self.get("server/add_message.php?&username=veteran&target=ironhide"
                                                 "&message=again&secret=" + secret))

    def test_seeded_achievements_are_shipped_names(self):
        names = self.get("server/get_achievements.php?&username=x&profile=ironhide").splitlines()
        self.assertEqual(len(names), 7)
        self.assertTrue(all(n.startswith("#,ACH_") for n in names))

    def test_seed_challenges_carry_recordings_and_one_whole_custom_map(self):
        import io
        import zipfile
        lines = self.get("server/get_challenge_list.php?&username=recruit&topchalid=-1").splitlines()
        ids = [line.split(",")[1] for line in lines]
        self.assertEqual(ids[:5], ["seed0001", "seed0002", "seed0003", "seed0004", "seed0005"])

        def entries(ztkid):
            with urllib.request.urlopen("http://127.0.0.1:%d/server/challenges/%s.ztk" % (self.port, ztkid)) as r:
                z = zipfile.ZipFile(io.BytesIO(r.read()))
            return {n: z.read(n).decode("utf-8") for n in z.namelist()}

        pushed = entries("seed0001")
        # A game map is named, never sent; the scenario names must be ones the game ships.
        self.assertEqual(pushed["scenario.txt"], "[config]\nproxy_scenario = border_crossing\n")
        self.assertIn("recordings/deployment.txt", pushed)
        for line in pushed["recordings/deployment.txt"].splitlines()[1:]:
            design = line.split("=", 1)[1].split(",")[0].strip()
            self.assertIn("ai_designs/%s.txt" % design.replace(" ", "_"), pushed)
        custom = entries("seed0005")
        self.assertIn("name = ironhide_ridge", custom["scenario.txt"])
        self.assertTrue(any(n.startswith("ai_designs/") for n in custom))
        self.assertTrue(lines[4].endswith(",1"), "the custom map is marked custom")
        comments = self.get("server/getchallengedetails.php?&username=recruit&ztkid=seed0001&profilename=ironhide")
        self.assertIn("tankgirl,", comments)

    def test_bad_numbers_and_unknown_scripts(self):
        self.assertEqual(len(self.get("server/get_messages.php?&username=recruit&topid=abc"
                                      + self.key("recruit")).splitlines()), 4)
        with self.assertRaises(urllib.error.HTTPError):
            self.get("server/nothing.php")
        with self.assertRaises(urllib.error.HTTPError):
            self.get("server/challenges/../../etc.ztk")

    def test_listen_backlog_and_loopback_only(self):
        self.assertGreaterEqual(gameserver.GameServer.request_queue_size, 256)
        with self.assertRaises(SystemExit):
            gameserver.main(["--host", "0.0.0.0"])
        with self.assertRaises(SystemExit):
            gameserver.main(["--seed-secrets", os.path.join(self.data, "unseeded.ini")])


if __name__ == "__main__":
    unittest.main()
