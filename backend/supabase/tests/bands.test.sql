-- Founding bands, membership and invites.
begin;
select tests.new_user('anna@example.org') as anna \gset
select tests.new_user('ben@example.org') as ben \gset
select tests.new_user('cleo@example.org') as cleo \gset

-- Founding: the caller becomes owner and member; the name is trimmed and checked.
select tests.act_as(:'anna');
insert into public.groups (name, owner_id) values ('  Die Küchen-Chöre ', :'anna') returning id as band \gset
select tests.eq((select name from public.groups where id = :'band'), 'Die Küchen-Chöre', 'trimmed name');
select tests.eq((select role from public.group_members where group_id = :'band' and user_id = :'anna'),
                'owner', 'founder is owner member');
select tests.fails(format('insert into public.groups (name, owner_id) values (%L, %L)', 'X', :'ben'),
                   'Eine Band kannst du nur für dich selbst gründen.');
select tests.fails(format('insert into public.groups (name, owner_id) values (%L, %L)', '   ', :'anna'),
                   'Bitte gib der Band einen Namen.');
select tests.fails(format('insert into public.groups (name, owner_id) values (%L, %L)', repeat('ä', 101), :'anna'),
                   'Der Bandname darf höchstens 100 Zeichen lang sein.');
insert into public.groups (name, owner_id) values (repeat('ä', 100), :'anna');
-- Unicode rules: nothing visible is no name; control characters and direction changes are
-- refused; invisible ends are trimmed, the name is composed, emoji keep their selectors.
select tests.fails(format('insert into public.groups (name, owner_id) values (%L, %L)', name, :'anna'), message)
from (values
  (E'\u200B\u00A0', 'Bitte gib der Band einen Namen.'),
  (E'\u3164\u2800\uFE0F\u2060', 'Bitte gib der Band einen Namen.'),
  (E'Anna \u202Eneb', 'Der Bandname darf keine Steuerzeichen oder Schreibrichtungswechsel enthalten.'),
  (E'A\u2066B\u2069', 'Der Bandname darf keine Steuerzeichen oder Schreibrichtungswechsel enthalten.'),
  (E'Zeile\nZwei', 'Der Bandname darf keine Steuerzeichen oder Schreibrichtungswechsel enthalten.'),
  (E'\u200B' || repeat('a', 101), 'Der Bandname darf höchstens 100 Zeichen lang sein.')
) as t(name, message);
insert into public.groups (name, owner_id) values (E'\u00A0\u200BCafe\u0301 \u2764\uFE0F\u3000', :'anna') returning name as clean \gset
select tests.eq(:'clean', E'Caf\u00E9 \u2764\uFE0F', 'invisible ends trimmed, composed, emoji kept');
-- By the Unicode properties (Default_Ignorable_Code_Point, Cf): such characters are removed
-- inside a name too, a name of nothing else is blank, and emoji sequences keep their joiners,
-- selectors and tags.
select tests.fails(format('insert into public.groups (name, owner_id) values (%L, %L)', name, :'anna'),
                   'Bitte gib der Band einen Namen.')
from unnest(array[E'\U0001D173\U0001D174', E'\U0001BCA0', E'\U00013430', E'\u0600 \uFE0F\U000E0067']) as name;
insert into public.groups (name, owner_id) values (E'An\u200Bna', :'anna') returning name as clean \gset
select tests.eq(:'clean', 'Anna', 'zero-width space inside removed');
select tests.act_as_admin();
select tests.eq(public.check_display_name(name), shown, name)
from (values
  (E'An\u200Fna', 'Anna'),
  (E'An\u061Cna', 'Anna'),
  (E'A\u200Dn\u00ADna\u2060', 'Anna'),
  (E'\uFE0FAnna \U000E0041', 'Anna'),
  (E'Wir \U0001F468\u200D\U0001F469\u200D\U0001F467', E'Wir \U0001F468\u200D\U0001F469\u200D\U0001F467'),
  (E'\u2764\uFE0F\u200D\U0001F525 Fan', E'\u2764\uFE0F\u200D\U0001F525 Fan'),
  (E'\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F Ayr',
   E'\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F Ayr')
) as t(name, shown);
select tests.act_as(:'anna');
-- No other direct writes, not even by the owner.
select tests.denied(format('update public.groups set name = %L where id = %L', 'Neu', :'band'));
select tests.denied(format('delete from public.groups where id = %L', :'band'));
select tests.denied(format('insert into public.group_members (group_id, user_id) values (%L, %L)', :'band', :'ben'));
select tests.denied('select * from public.group_invites');

-- A stranger sees nothing and cannot invite.
select tests.act_as(:'ben');
select tests.eq(tests.visible('select * from public.groups'), 0::bigint, 'stranger sees no band');
select tests.fails(format('select public.create_group_invite(%L)', :'band'),
                   'Diese Band gibt es nicht, oder du bist kein Mitglied.');

-- Invites: a new one replaces the old one.
select tests.act_as(:'anna');
select public.create_group_invite(:'band') as old_token \gset
select public.create_group_invite(:'band') as token \gset
select tests.ok(:'token' ~ '^[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}$', 'token is a UUID text');
select tests.act_as(:'ben');
select tests.fails(format('select public.join_group(%L)', :'old_token'),
                   'Diese Einladung ist ungültig oder abgelaufen. Bitte frag nach einem neuen Link.');
-- Upper case and blanks as pasted are accepted; joining twice changes nothing.
select tests.eq(public.join_group('  ' || upper(:'token') || ' '), :'band'::uuid, 'join answers the band id');
select tests.eq(public.join_group(:'token'), :'band'::uuid, 'second join answers the band id');
select tests.eq(tests.visible(format('select * from public.group_members where group_id = %L', :'band')),
                2::bigint, 'member sees both members once');
select tests.eq(tests.visible('select * from public.groups'), 1::bigint, 'new member sees the band');
select tests.fails(format('select public.create_group_invite(%L)', :'band'),
                   'Nur wer die Band gegründet hat, kann Freunde einladen.');
select tests.fails('select public.join_group(''kein-code'')',
                   'Bitte einen gültigen Einladungslink oder Code eingeben.');

-- Invites expire after 7 days.
select tests.act_as_admin();
select tests.ok((select expires_at between now() + interval '7 days' - interval '1 minute'
                                      and now() + interval '7 days'
                 from public.group_invites where group_id = :'band'), 'valid for 7 days');
select tests.eq((select token_hash from public.group_invites where group_id = :'band'),
                encode(sha256(convert_to(:'token', 'UTF8')), 'hex'), 'only the token hash is stored');
update public.group_invites set expires_at = now() - interval '1 second' where group_id = :'band';
select tests.act_as(:'cleo');
select tests.fails(format('select public.join_group(%L)', :'token'),
                   'Diese Einladung ist ungültig oder abgelaufen. Bitte frag nach einem neuen Link.');

-- Anonymous callers can neither read nor call anything.
select tests.act_as_anon();
select tests.denied('select * from public.groups');
select tests.denied(format('select public.join_group(%L)', :'token'));
select tests.denied(format('insert into public.groups (name, owner_id) values (%L, %L)', 'X', :'anna'));
rollback;
