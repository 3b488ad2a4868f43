-- Helpers for the SQL tests: users, acting as a request role with JWT claims (as the gateway
-- does per request), storage writes as the storage server makes them, and assertions that stop
-- the file with a readable message.
create schema if not exists tests;
grant usage on schema tests to public;

create or replace function tests.new_user(p_email text) returns uuid
language plpgsql
as $$
declare
  v_id uuid := gen_random_uuid();
begin
  insert into auth.users (id, aud, role, email, encrypted_password, email_confirmed_at,
                          raw_app_meta_data, raw_user_meta_data)
  values (v_id, 'authenticated', 'authenticated', p_email, 'x', now(),
          '{"provider":"email"}', '{}');
  return v_id;
end
$$;

create or replace function tests.act_as(p_user uuid) returns void
language plpgsql
as $$
begin
  execute 'reset role';
  perform set_config('request.jwt.claims',
    json_build_object('sub', p_user, 'role', 'authenticated', 'aud', 'authenticated')::text, true);
  execute 'set local role authenticated';
end
$$;

create or replace function tests.act_as_anon() returns void
language plpgsql
as $$
begin
  execute 'reset role';
  perform set_config('request.jwt.claims', '{"role":"anon"}', true);
  execute 'set local role anon';
end
$$;

create or replace function tests.act_as_service() returns void
language plpgsql
as $$
begin
  execute 'reset role';
  perform set_config('request.jwt.claims', '{"role":"service_role"}', true);
  execute 'set local role service_role';
end
$$;

create or replace function tests.act_as_admin() returns void
language plpgsql
as $$
begin
  execute 'reset role';
  perform set_config('request.jwt.claims', '', true);
end
$$;

-- An object row as the storage server writes it after an upload, in the current role.
create or replace function tests.put_object(p_bucket text, p_name text, p_size bigint)
returns void
language sql
as $$
  insert into storage.objects (bucket_id, name, owner, owner_id, metadata)
  values (p_bucket, p_name, auth.uid(), auth.uid()::text,
          jsonb_build_object('size', p_size, 'mimetype', 'application/octet-stream'))
$$;

create or replace function tests.eq(p_actual anycompatible, p_expected anycompatible, p_label text)
returns void
language plpgsql
as $$
begin
  if p_actual is distinct from p_expected then
    raise exception 'FAILED %: expected %, got %', p_label, p_expected, p_actual;
  end if;
end
$$;

create or replace function tests.ok(p_condition boolean, p_label text) returns void
language plpgsql
as $$
begin
  if p_condition is not true then
    raise exception 'FAILED %', p_label;
  end if;
end
$$;

-- The statement fails with exactly this message; its effects are rolled back.
create or replace function tests.fails(p_sql text, p_message text) returns void
language plpgsql
as $$
begin
  begin
    execute p_sql;
  exception when others then
    if sqlerrm = p_message then
      return;
    end if;
    raise exception 'FAILED % — expected error "%", got "%"', p_sql, p_message, sqlerrm;
  end;
  raise exception 'FAILED % — expected error "%", but it succeeded', p_sql, p_message;
end
$$;

-- The statement is refused for lack of privilege or by a row rule (SQLSTATE 42501).
create or replace function tests.denied(p_sql text) returns void
language plpgsql
as $$
begin
  begin
    execute p_sql;
  exception when insufficient_privilege then
    return;
  when others then
    raise exception 'FAILED % — expected a refusal (42501), got % "%"', p_sql, sqlstate, sqlerrm;
  end;
  raise exception 'FAILED % — expected a refusal (42501), but it succeeded', p_sql;
end
$$;

-- A write that is refused: by privilege or a row rule (42501), or filtered by the row rules
-- so that it touches no row.
create or replace function tests.refused(p_sql text) returns void
language plpgsql
as $$
declare
  v_rows bigint;
begin
  begin
    execute p_sql;
    get diagnostics v_rows = row_count;
  exception when insufficient_privilege then
    return;
  when others then
    raise exception 'FAILED % — expected a refusal, got % "%"', p_sql, sqlstate, sqlerrm;
  end;
  if v_rows > 0 then
    raise exception 'FAILED % — expected a refusal, but it changed % row(s)', p_sql, v_rows;
  end if;
end
$$;

-- Rows the current role sees from a query.
create or replace function tests.visible(p_sql text) returns bigint
language plpgsql
as $$
declare
  v_count bigint;
begin
  execute 'select count(*) from (' || p_sql || ') q' into v_count;
  return v_count;
end
$$;

grant execute on all functions in schema tests to public;

-- A version-1 chart of 60 s with the given parts and lines.
create or replace function tests.chart(p_parts text[], p_lines jsonb) returns jsonb
language sql immutable
as $$
  select jsonb_build_object(
    'schemaVersion', 1,
    'song', jsonb_build_object('title', 'Probe', 'artist', 'Die Band', 'durationMs', 60000,
                               'key', 'C', 'bpm', 120, 'audioFingerprint', null),
    'parts', to_jsonb(p_parts),
    'lines', p_lines,
    'referencePitch', jsonb_build_object('hopMs', 10, 'f0Hz', jsonb_build_array(0, 220.5, 440)))
$$;

-- A line with one word spanning it; the type follows the number of singers.
create or replace function tests.line(p_id text, p_start integer, p_end integer, p_singers text[])
returns jsonb
language sql immutable
as $$
  select jsonb_build_object(
    'id', p_id, 'startMs', p_start, 'endMs', p_end, 'text', 'La ' || p_id,
    'words', jsonb_build_array(jsonb_build_object('text', 'La', 'startMs', p_start, 'endMs', p_end)),
    'singers', to_jsonb(p_singers),
    'type', case cardinality(p_singers) when 1 then 'solo' when 2 then 'duet' else 'group' end)
$$;

-- Plays the worker for one song: claims its processing job and finishes it with the chart.
create or replace function tests.process_song(p_song uuid, p_chart jsonb) returns void
language plpgsql
as $$
declare
  v_job public.jobs;
  v_band text := (select group_id::text from public.songs where id = p_song);
begin
  perform tests.act_as_service();
  loop
    select * into v_job from public.claim_job('test-worker', array['process_song']);
    if v_job.id is null then
      raise exception 'FAILED no queued processing job for song %', p_song;
    end if;
    exit when v_job.song_id = p_song;
  end loop;
  perform public.finish_song_job(v_job.id, 'test-worker', 60000,
    v_band || '/' || p_song || '/instrumental.wav', v_band || '/' || p_song || '/vocals.wav',
    v_band || '/' || p_song || '/chart.json', p_chart);
  perform tests.act_as_admin();
end
$$;

grant execute on all functions in schema tests to public;

-- One line sung, uploaded and selected by the current user; answers the take id.
create or replace function tests.sing(p_session uuid, p_line text) returns uuid
language plpgsql
as $$
declare
  v_id uuid := gen_random_uuid();
  v_path text;
begin
  select r.storage_path into v_path from public.register_take(v_id, p_session, p_line, 48000, 96000, 0, 144068) r;
  perform tests.put_object('takes', v_path, 144068);
  perform public.complete_take_upload(v_id);
  perform public.select_take(v_id);
  return v_id;
end
$$;

grant execute on all functions in schema tests to public;
