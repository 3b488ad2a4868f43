-- A take id of another user, in this band or another, is answered like an unknown id: the same
-- checks and sentences, whatever the other arguments.
begin;
select tests.new_user('anna@example.org') as anna \gset
select tests.new_user('ben@example.org') as ben \gset
select tests.new_user('zoe@example.org') as zoe \gset
select tests.new_user('yan@example.org') as yan \gset

-- Two bands, each with a two-voice session that records (P1: line a, P2: line b).
create temporary table recording (band uuid, session uuid, host uuid, guest uuid);
grant all on recording to public;
create function pg_temp.recording_band(p_host uuid, p_guest uuid, p_digest text) returns void
language plpgsql as $$
declare
  v_band uuid; v_song uuid; v_path text; v_token text; v_session uuid;
begin
  perform tests.act_as(p_host);
  insert into public.groups (name, owner_id) values ('Band', p_host) returning id into v_band;
  v_token := public.create_group_invite(v_band);
  select s.id, s.original_path into v_song, v_path from public.register_song(v_band, 'Lied', '', 'wav', 100, p_digest, 'de') s;
  perform tests.put_object('songs', v_path, 100);
  perform public.complete_song_upload(v_song);
  perform tests.process_song(v_song, tests.chart('{P1,P2}', jsonb_build_array(
    tests.line('a', 0, 1000, '{P1}'), tests.line('b', 1000, 2000, '{P2}'))));
  perform tests.act_as(p_host);
  v_session := public.create_session(v_song, 1, 2, 'Host');
  perform tests.act_as(p_guest);
  perform public.join_group(v_token);
  perform public.join_session(v_session, 'Gast');
  perform public.set_session_ready(v_session, true, 1);
  perform tests.act_as(p_host);
  perform public.set_session_ready(v_session, true, 1);
  perform public.start_session(v_session);
  perform tests.act_as_admin();
  insert into recording values (v_band, v_session, p_host, p_guest);
end
$$;
select pg_temp.recording_band(:'anna', :'ben', repeat('a', 64));
select pg_temp.recording_band(:'zoe', :'yan', repeat('b', 64));
select session as session_a from recording where host = :'anna' \gset
select session as session_b from recording where host = :'zoe' \gset
select tests.act_as(:'anna');
select tests.sing(:'session_a', 'a') as anna_take \gset

-- Zoe (other band) and Ben (same band, other part) name Anna's take or a fresh id; every
-- refusal reads the same. Only a registration that would succeed finds the id taken.
select tests.act_as(:'zoe');
select tests.fails(format('select public.register_take(%L, %L, %L, %s, %s, 0, %s)', id, :'session_b', line, samples, start, bytes), message)
from (values
  ('b', 48000, 0, 144068, 'Diese Zeile gehört nicht zu deinem Part.'),
  ('q', 48000, 0, 144068, 'Diese Zeile gibt es im Chart der Session nicht.'),
  ('a', 48000, 0, 144067, 'Die Take-Datei hat nicht die erwartete Größe.'),
  ('a', 48000, -480001, 144068, 'Der Take liegt außerhalb des Songs.')
) as t(line, samples, start, bytes, message),
unnest(array[:'anna_take'::uuid, gen_random_uuid()]) as id;
select tests.fails(format('select public.register_take(%L, %L, %L, 48000, 0, 0, 144068)', :'anna_take', :'session_b', 'a'),
                   'Diese Take-Kennung ist schon für eine andere Aufnahme vergeben.');
select tests.act_as(:'ben');
select tests.fails(format('select public.register_take(%L, %L, %L, 48000, 0, 0, 144068)', id, :'session_a', 'a'),
                   'Diese Zeile gehört nicht zu deinem Part.')
from unnest(array[:'anna_take'::uuid, gen_random_uuid()]) as id;
-- Nothing of Anna's take changed.
select tests.act_as(:'anna');
select tests.eq((select format('%s %s %s', user_id = :'anna', line_id, upload_complete) from public.takes where id = :'anna_take'),
                't a t', 'foreign take untouched');
rollback;
